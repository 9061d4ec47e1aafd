#pragma once

#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class Notifier;
class SettingsStore;
struct Notification;

// A book the reader asked to hear about once a copy can be borrowed, with the libraries it is
// watched at (the chosen one first, then the others of "其他图书馆").
struct WatchedBook
{
    Book book;
    QList<Library> libraries;
    // A complete round found no copy at any of the libraries: the next copy found is news.
    bool armed = false;

    friend bool operator==(const WatchedBook &, const WatchedBook &) = default;
};

// What the last check of a watched book found, as its state line tells it.
struct WatchOutcome
{
    enum class Kind { Unchecked, Available, Unavailable, Failed };
    Kind kind = Kind::Unchecked;
    // The answers of that check, in the order of the book's libraries; a library that could not
    // be asked has status "error".
    QList<LibraryResult> results;

    bool isAvailable() const { return kind == Kind::Available; }
};

// One row of the "到馆提醒" shelf.
struct WatchRow
{
    Q_GADGET
    Q_PROPERTY(QString bookId MEMBER bookId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString author MEMBER author CONSTANT)
    Q_PROPERTY(QString stateLine MEMBER stateLine CONSTANT)
    Q_PROPERTY(bool checking MEMBER checking CONSTANT)
    Q_PROPERTY(bool available MEMBER available CONSTANT)
    Q_PROPERTY(QVariant book READ bookValue CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    Q_PROPERTY(QString stopName READ stopName CONSTANT)

public:
    QString bookId;
    QString title;
    QString author;
    QString stateLine;
    bool checking = false;
    bool available = false;
    Book book;

    QVariant bookValue() const { return QVariant::fromValue(book); }
    QString accessibleName() const;
    // The stop button's name for screen readers: which book it stops.
    QString stopName() const;

    friend bool operator==(const WatchRow &, const WatchRow &) = default;
};
Q_DECLARE_METATYPE(WatchRow)

// The watch list: the books the reader watches, checked round after round at their libraries,
// with one notification when a book that could be borrowed nowhere can be borrowed somewhere.
//
// Rounds come every Timing::watchRound, each shifted by a random offset of up to
// Timing::watchJitter either way. A round checks each book at each of its libraries with the
// book-page request at low priority, at most three in flight, each request retried once; a
// book whose check failed stays as it was and is asked again next round. Only one round runs
// at a time: a book watched during a round joins it, and "立即检查" during a round waits for it.
class WatchList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rowValues NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY countChanged)
    Q_PROPERTY(bool roundRunning READ roundRunning NOTIFY roundRunningChanged)
    Q_PROPERTY(QString limitMessage READ limitMessage NOTIFY limitMessageChanged)
    // "关闭窗口后继续提醒": while something is watched, closing the window leaves the checks running.
    Q_PROPERTY(bool keepsWatchingInBackground READ keepsWatchingInBackground WRITE setKeepsWatchingInBackground NOTIFY
                   keepsWatchingInBackgroundChanged)

public:
    static constexpr qsizetype maxBooks = 50;
    static constexpr qsizetype maxInFlight = 3;
    // The chosen library and up to eight others.
    static constexpr qsizetype maxLibraries = 9;

    WatchList(Backend backend, SettingsStore *settings, Notifier *notifier, Timing timing, QObject *parent = nullptr);
    ~WatchList() override;

    const QList<WatchedBook> &books() const { return m_books; }
    int count() const { return int(m_books.size()); }
    bool isEmpty() const { return m_books.isEmpty(); }
    bool roundRunning() const { return m_roundRunning; }
    const QString &limitMessage() const { return m_limitMessage; }
    bool keepsWatchingInBackground() const { return m_keepsWatchingInBackground; }
    void setKeepsWatchingInBackground(bool keep);
    // Something is watched and the reader lets the checks go on without the window.
    bool runsWithoutWindow() const { return !m_books.isEmpty() && m_keepsWatchingInBackground; }
    std::optional<WatchOutcome> outcome(const QString &bookId) const;
    QList<WatchRow> rows() const;
    QVariantList rowValues() const { return toVariantList(rows()); }

    Q_INVOKABLE bool isWatched(const QString &bookId) const;
    // Starts watching `book` at `libraries` (the chosen one first) and checks it at once.
    // Refused with limitMessage() when fifty books are watched already.
    bool watch(const Book &book, const QList<Library> &libraries);
    Q_INVOKABLE void unwatch(const QString &bookId);
    // A watch the caller could not start, told where the limit is told (limitMessage()).
    void explainRefusal(const QString &message) { setLimitMessage(message); }
    // "立即检查": a round now, or the running one.
    Q_INVOKABLE void checkNow();
    // The machine woke or the network came back: a round starts if one is due.
    void roundIfDue();
    bool isRoundDue() const;
    // The reader asked to see a watched book (its row, or its notification's default action).
    Q_INVOKABLE void open(const QString &bookId, const QString &activationToken = {});

    // The encoding under SettingsKeys::watchedBooks, and its strict reading: entries that do
    // not read as a watched book are left out.
    static QByteArray encode(const QList<WatchedBook> &books);
    static QList<WatchedBook> decode(const QByteArray &bytes);
    // The chosen library first, then the others, no code twice, at most maxLibraries.
    static QList<Library> watchTargets(const Library &chosen, const QList<Library> &others);
    // The wait before the next round: the period, shifted by up to the jitter either way.
    static Timing::ms roundDelay(const Timing &timing, QRandomGenerator &random);
    // What a check found, from its answers in the order of the book's libraries.
    static WatchOutcome evaluate(const QList<LibraryResult> &results);
    // The shelf's state line. `minutesToRetry` is the wait until the next round.
    static QString stateLine(const std::optional<WatchOutcome> &outcome, bool checking, int minutesToRetry);
    // A due date as libraries write it ("2027-01-07", "2027/1/7", "2027.01.07", "2027年1月7日").
    static std::optional<QDate> parseDueDate(const QString &text);
    // The notification of a book that can be borrowed again.
    static Notification availableNotification(const WatchedBook &watched, const WatchOutcome &outcome);
    static QString notificationIdentifier(const QString &bookId);

    // The minutes until the next round, rounded up, at least one.
    int minutesToNextRound() const;
    // The wall clock in ms since the epoch; tests move it on as a machine's sleep would.
    void setClock(std::function<qint64()> clock);

Q_SIGNALS:
    void rowsChanged();
    void countChanged();
    void roundRunningChanged();
    void limitMessageChanged();
    void keepsWatchingInBackgroundChanged();
    // runsWithoutWindow() may have changed.
    void backgroundChanged();
    void roundStarted();
    void roundFinished();
    void openRequested(const Book &book, const QString &activationToken);
    // A notification went out for the book.
    void notified(const QString &bookId);

private:
    struct Pending
    {
        QString bookId;
        Library library;
        qsizetype index = 0;
    };
    struct Progress
    {
        QList<std::optional<LibraryResult>> results;
        qsizetype waiting = 0;
    };

    qsizetype indexOf(const QString &bookId) const;
    void persist();
    void setLimitMessage(const QString &message);
    void setRoundRunning(bool running);
    void scheduleNextRound();
    void startRound(const QList<QString> &bookIds);
    void enqueue(const WatchedBook &watched);
    void spawnWorkers();
    QCoro::Task<> runWorker(CancelToken cancel);
    void record(const Pending &pending, const LibraryResult &result);
    void finishBook(const QString &bookId);
    void onNotificationActivated(const QString &identifier, const QString &activationToken);
    void onNotificationAction(const QString &identifier, const QString &actionKey);

    Backend m_backend;
    SettingsStore *m_settings;
    Notifier *m_notifier;
    Timing m_timing;
    QList<WatchedBook> m_books;
    QHash<QString, WatchOutcome> m_outcomes;
    QHash<QString, Progress> m_progress; // books of the running round
    QList<Pending> m_queue;
    int m_inFlight = 0;
    bool m_roundRunning = false;
    QString m_limitMessage;
    bool m_keepsWatchingInBackground = true;
    QTimer m_roundTimer;
    qint64 m_nextRoundAt = 0; // wall-clock ms: a machine's sleep does not stop this clock
    CancelToken m_cancel;
    std::function<qint64()> m_clock;
};
