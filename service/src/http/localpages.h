#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lendwise::service {

// Where a page's answer is kept once it is made.
struct LocalPageKey
{
    qint64 generation;
    QString library;
    QString isbn; // as asked
    QString title; // trimmed
    std::optional<qint64> edition; // whose lookup the answer counts
};

// The book pages lately answered from our imported copies on the calling thread, for one
// catalogue generation: a page asked again is then neither read from the store nor
// written out as JSON again. Each thread keeps its own (an event loop, or a reader of the
// pool), so nothing is locked or shared. A thread forgets all of them when the generation
// moves on (any import, by this process or another) and when its budget is full. The
// durations an answer carries are written anew into every use of it; the lookup it
// counts is the caller's to count again. Never for a library's own system: those answers
// go through the answer cache, with its claims and ages.
class LocalPageCache
{
public:
    static constexpr qsizetype kAnswersPerThread = 256;
    static constexpr qsizetype kBytesPerThread = 1024 * 1024;

    struct Kept
    {
        QByteArray body; // with the durations asked for
        std::optional<qint64> edition; // whose lookup the answer counts
    };

    LocalPageCache();

    // The answer kept for this page at `generation`, with every "duration_ms" set to `durationMs`.
    std::optional<Kept> find(qint64 generation, const QString &library, const QString &isbn, const QString &title,
                             qint64 durationMs) const;
    // Keeps `body`, a page's JSON answer as it went out, for `generation`.
    void insert(qint64 generation, const QString &library, const QString &isbn, const QString &title,
                std::optional<qint64> edition, const QByteArray &body);

    // The bytes of `body` around the numbers of its "duration_ms" members, which a JSON
    // text written by QJsonDocument only holds as members (inside a string every quote is
    // escaped); `body` itself as the one part when there are none.
    static QList<QByteArray> splitAtDurations(const QByteArray &body);
    static QByteArray joinWithDuration(const QList<QByteArray> &parts, qint64 durationMs);

private:
    const quint64 m_instance; // tells this cache's per-thread entries from an earlier one's
};

} // namespace lendwise::service
