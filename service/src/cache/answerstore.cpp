/*
 * Hands the cache's reads, writes and claims to the row store, turning a row into a StoredAnswer
 * and a missing row into nullopt. Nothing is caught here: an exception from the store reaches
 * AnswerCache, which logs it.
 */
#include "cache/answerstore.h"

#include "store/store.h"

namespace lendwise::service {

std::optional<StoredAnswer> StoreAnswers::get(const QString &library, const QString &edition)
{
    const auto row = m_store.cachedAnswer(library, edition);
    if (!row)
        return std::nullopt;
    return StoredAnswer{row->fetchedAtMs, row->ageMs, row->nobook, row->payload};
}

void StoreAnswers::put(const QString &library, const QString &edition, bool nobook, const QByteArray &payload)
{
    m_store.putCachedAnswer(library, edition, nobook, payload);
}

bool StoreAnswers::claim(const QString &library, const QString &edition)
{
    return m_store.claimAnswer(library, edition);
}

void StoreAnswers::release(const QString &library, const QString &edition)
{
    m_store.releaseAnswer(library, edition);
}

} // namespace lendwise::service
