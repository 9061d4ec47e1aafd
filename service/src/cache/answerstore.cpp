/*
 * Forwards the answer cache's reads, writes and leases to the server's store, translating between
 * StoredAnswer and the store's own row; it keeps no state of its own.
 */
#include "cache/answerstore.h"

#include "store/store.h"

namespace lendwise::service {

std::optional<StoredAnswer> StoreAnswers::get(const QString &library, const QString &edition)
{
    const auto row = m_store.cachedAnswer(library, edition);
    if (!row)
        return std::nullopt;
    // The payload is passed on unread; whether it can still be understood is decided by
    // AnswerCache::decode.
    return StoredAnswer{row->fetchedAtMs, row->nobook, row->payload};
}

void StoreAnswers::put(const QString &library, const QString &edition, const StoredAnswer &answer)
{
    m_store.putCachedAnswer(library, edition, {answer.fetchedAtMs, answer.nobook, answer.payload});
}

bool StoreAnswers::claim(const QString &library, const QString &edition, qint64 nowMs, qint64 untilMs)
{
    return m_store.claimAnswer(library, edition, nowMs, untilMs);
}

void StoreAnswers::release(const QString &library, const QString &edition, qint64 untilMs)
{
    m_store.releaseAnswer(library, edition, untilMs);
}

} // namespace lendwise::service
