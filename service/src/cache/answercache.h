#pragma once

#include "cache/answerstore.h"
#include "providers/holdingsprovider.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace lendwise::service {

struct CacheTimes
{
    std::chrono::seconds fresh{600}; // answered from the cache without asking again
    std::chrono::seconds stale{86400}; // after fresh: answered at once while one refresh runs
    std::chrono::seconds nobook{3600}; // "not held" is kept this long
};

struct CachedOutcome
{
    HoldingsOutcome outcome;
    bool cacheHit = false;
    qint64 ageSeconds = 0; // of the answer; 0 for one just received
    // The store could not be read or written: no answer could be given or shared. Not the
    // library's failure, and never a cached one.
    bool storeUnavailable = false;
};

// Remote answers per library and edition. Concurrent readers of one entry share one
// upstream request, also across the processes of one store, and a stale entry is
// refreshed by one request in the background.
// Failures are never stored: the next reader asks again.
class AnswerCache : public QObject
{
public:
    // Ages come from the store's clock, never this process's.
    AnswerCache(AnswerStore &store, CacheTimes times, QObject *parent = nullptr);
    const CacheTimes &times() const { return m_times; }

    void fetch(const QString &library, const QString &edition, HoldingsProvider &provider, const HoldingsQuery &query,
               std::function<void(CachedOutcome)> done);

    static QByteArray encode(const HoldingsAnswer &answer);
    static std::optional<HoldingsAnswer> decode(const QByteArray &payload);

private:
    struct Pending
    {
        std::vector<std::function<void(CachedOutcome)>> waiting;
        bool claimed = false; // this process holds the claim on asking; false while another process asks
        std::optional<qint64> before; // when the stored answer this process saw was fetched
    };
    // Asks upstream under a lease, or, while another process holds it, waits for that
    // process's answer to reach the store.
    void begin(const QString &key, const QString &library, const QString &edition, HoldingsProvider &provider,
               const HoldingsQuery &query);
    void awaitOther(const QString &key, const QString &library, const QString &edition, HoldingsProvider &provider,
                    const HoldingsQuery &query);
    // Answers the readers of `key` from the store when another process has stored an
    // answer since this one looked; false when there is none.
    bool deliverStored(const QString &key, const QString &library, const QString &edition);
    void ask(const QString &key, const QString &library, const QString &edition, HoldingsProvider &provider,
             const HoldingsQuery &query);
    // Every reader of `key` learns that the store failed; `what` goes to the log.
    void storeFailed(const QString &key, const char *what, const std::exception &e);

    AnswerStore &m_store;
    CacheTimes m_times;
    QHash<QString, Pending> m_pending; // upstream requests in flight, by library and edition
};

// True when the answer means the library does not hold the edition (no record, or only
// lost and withdrawn copies).
bool isNobook(const HoldingsAnswer &answer);

} // namespace lendwise::service
