#include "cache/answerstore.h"

#include "store/store.h"

namespace lendwise::service {

std::optional<StoredAnswer> StoreAnswers::get(const QString &library, const QString &edition)
{
    const auto row = m_store.cachedAnswer(library, edition);
    if (!row)
        return std::nullopt;
    return StoredAnswer{row->fetchedAtMs, row->nobook, row->payload};
}

void StoreAnswers::put(const QString &library, const QString &edition, const StoredAnswer &answer)
{
    m_store.putCachedAnswer(library, edition, {answer.fetchedAtMs, answer.nobook, answer.payload});
}

} // namespace lendwise::service
