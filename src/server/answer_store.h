#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

// An answer of the server as it was kept, and when it arrived.
struct SavedAnswer
{
    QByteArray body;
    QDateTime savedAt; // UTC
};

// How much the store keeps: 200 answers and 5 MB, whichever is reached first.
struct AnswerStoreLimits
{
    qsizetype maxAnswers = 200;
    qint64 maxBytes = 5 * 1024 * 1024;
};

// The server's last answers on disk, for when the server cannot be reached: one file per
// answer, written whole or not at all (QSaveFile), bounded in number and bytes, the least
// recently used going first. A file's modification time is its last use, so the folder alone
// is the whole state: nothing else can disagree with it after a crash.
//
// Keys are opaque to the store; the callers make them (Backend: server, endpoint, arguments).
// Lives on one thread; a failing disk makes it forget, never throw.
class AnswerStore
{
public:
    using Limits = AnswerStoreLimits;
    using Clock = std::function<QDateTime()>;

    // GenericCacheLocation/Lendwise/Answers, beside the covers.
    static QString defaultDirectory();

    explicit AnswerStore(QString directory, Limits limits = {}, Clock clock = {});

    // Keeps `body` as the answer for `key`, replacing an older one; answers over the limits
    // go, least recently used first. An answer larger than the byte limit is not kept.
    void save(const QString &key, const QByteArray &body);
    // The answer kept for `key`, which becomes the most recently used.
    std::optional<SavedAnswer> load(const QString &key);

    qsizetype count() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }
    const QString &directory() const { return m_directory; }
    const Limits &limits() const { return m_limits; }

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 usedAt = 0; // ms since the epoch
        // Uses in this process, in order: several fall within one millisecond. 0 for those
        // found at start, which came before.
        quint64 use = 0;
    };

    QDateTime now() const;
    QString fileName(const QString &key) const;
    void forget(const QString &file);
    void trim(const QString &keep);

    QString m_directory;
    Limits m_limits;
    Clock m_clock;
    QHash<QString, Entry> m_entries; // by file name
    qint64 m_bytes = 0;
    quint64 m_uses = 0;
};
