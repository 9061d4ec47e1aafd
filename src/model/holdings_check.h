#pragma once

#include "model/nearby_check.h"
#include "model/notified_books.h"
#include "platform/tasks.h"
#include "platform/timing.h"
#include "records/records.h"
#include "server/backend.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariant>

#include <optional>

class LibraryChoice;
class Notifier;
class WatchList;

// The open book and whether the chosen library holds it: the check of that library (one retry,
// a token that shuts out a stale answer, a notification when it ends) and, behind it, the same
// book at the reader's other libraries (NearbyCheck); and whether the open book is watched
// ("到馆提醒"), at the same libraries.
class HoldingsCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant selected READ selectedValue NOTIFY selectedChanged)
    Q_PROPERTY(QVariant job READ jobValue NOTIFY jobChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    Q_PROPERTY(QDateTime holdingUpdatedAt READ holdingUpdatedAtValue NOTIFY holdingUpdatedAtChanged)
    // The outcome on show is a kept answer from when the server last gave one: that moment,
    // invalid for a check that has just been made.
    Q_PROPERTY(QDateTime keptAt READ keptAtValue NOTIFY keptAtChanged)
    Q_PROPERTY(QVariant nearbyJob READ nearbyJobValue NOTIFY nearbyJobChanged)
    Q_PROPERTY(QVariantList nearbyLibraries READ nearbyLibraryValues NOTIFY nearbyJobChanged)
    Q_PROPERTY(bool selectedWatched READ selectedWatched NOTIFY selectedWatchedChanged)

public:
    // Checks at the library `libraries` has chosen; `notifier` may be null.
    HoldingsCheck(Backend backend, Timing timing, const LibraryChoice *libraries, Notifier *notifier,
                  QObject *parent = nullptr);

    const std::optional<Book> &selected() const { return m_selected; }
    const std::optional<JobStatus> &job() const { return m_job; }
    bool polling() const { return m_polling; }
    const std::optional<QDateTime> &holdingUpdatedAt() const { return m_holdingUpdatedAt; }
    const std::optional<QDateTime> &keptAt() const { return m_keptAt; }
    QDateTime keptAtValue() const { return m_keptAt.value_or(QDateTime()); }
    const NearbyCheck &nearby() const { return *m_nearby; }
    // The open book is on the watch list.
    bool selectedWatched() const { return m_selectedWatched; }
    // The list the watch switch adds to; without one the switch does nothing.
    void setWatchList(WatchList *list);

    // The reader opened `book`: it is shown and checked at once.
    Q_INVOKABLE void openBook(const Book &book);
    // Checks the open book at the chosen library again (a book without an ISBN, or no library
    // chosen yet, is not checked). Virtual, as closeSelected(), so that the views' tests can
    // count the views' calls.
    Q_INVOKABLE virtual void startQuery();
    // The detail sheet was dismissed: selected ← none. A running check goes on, and its answer
    // opens the sheet again on that book.
    Q_INVOKABLE virtual void closeSelected();
    // Watches `book` at the chosen library and the libraries of "其他图书馆", or stops watching
    // it. Without a chosen library the watch list says why nothing was watched.
    Q_INVOKABLE virtual void toggleWatch(const Book &book);

    // Where the reader is: the other libraries of the next check are the nearest ones then.
    void setReaderPlace(const lendwise::places::ReaderPlace &place) { m_readerPlace = place; }

    // Ends a running check that is not for the library `code`.
    void endUnlessAt(const std::optional<QString> &code);
    // Another library was chosen: the open book is checked there, and its other libraries afresh.
    void recheck();
    // Ends everything: the check, the other libraries, the open book and its outcome.
    void clear();
    // Closes the open book and drops its outcome, but lets a running check go on: its answer
    // opens the sheet again on that book.
    void setAside();

    QVariant selectedValue() const { return m_selected ? QVariant::fromValue(*m_selected) : QVariant(); }
    QVariant jobValue() const { return m_job ? QVariant::fromValue(*m_job) : QVariant(); }
    QDateTime holdingUpdatedAtValue() const { return m_holdingUpdatedAt.value_or(QDateTime()); }
    const QVariant &nearbyJobValue() const { return m_nearbyJob; }
    const QVariantList &nearbyLibraryValues() const { return m_nearbyLibraries; }

Q_SIGNALS:
    void selectedChanged();
    void jobChanged();
    void pollingChanged();
    void holdingUpdatedAtChanged();
    void keptAtChanged();
    void nearbyJobChanged();
    void selectedWatchedChanged();
    // The reader opened `book` (before its check starts).
    void bookOpened(const Book &book);
    // The last outcome is gone: a new check starts, or the book opened cannot be checked.
    void outcomeCleared();
    // The chosen library could not be asked, even after the retry; `message` is the reader's text.
    void failed(const QString &message);

protected:
    // The published state; each notifies only on a real change. Protected for the views'
    // tests, which put the check into each state a view shows.
    void setSelected(const std::optional<Book> &book);
    void setJob(const std::optional<JobStatus> &job);
    void setPolling(bool polling);
    void setHoldingUpdatedAt(const std::optional<QDateTime> &time);
    void setKeptAt(const std::optional<QDateTime> &time);
    void setNearby(const QVariant &job, const QVariantList &libraries);
    void setSelectedWatched(bool watched);

private:
    void updateSelectedWatched();
    // Ends the running check, if any: its outcome is dropped and `polling` is false.
    void endQuery();
    void notifyQueryFinished(const JobStatus &job);
    void showNotifiedBook(const QString &identifier);
    QCoro::Task<> runQuery(Book book, QString code, QUuid token, CancelToken cancel);

    Backend m_backend;
    Timing m_timing;
    const LibraryChoice *m_libraries;
    Notifier *m_notifier;
    std::optional<Book> m_selected;
    std::optional<JobStatus> m_job;
    bool m_polling = false;
    std::optional<QDateTime> m_holdingUpdatedAt;
    std::optional<QDateTime> m_keptAt;
    std::optional<QString> m_notifiedJobID;
    NotifiedBooks m_notifiedBooks;
    std::optional<QUuid> m_activeQueryID;
    // The book and library the running check is for; a change of either ends it.
    QString m_queryBookId;
    QString m_queryCode;
    lendwise::places::ReaderPlace m_readerPlace;
    std::optional<TaskHandle> m_queryTask;
    // NearbyCheck's job and libraries as the views read them.
    QVariant m_nearbyJob;
    QVariantList m_nearbyLibraries;
    NearbyCheck *m_nearby; // child object
    // Main's, or the root's child: either may go first when the application ends.
    QPointer<WatchList> m_watchList;
    bool m_selectedWatched = false;
};
