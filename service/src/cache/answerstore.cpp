#include "cache/answerstore.h"

#include "store/schema.h"
#include "store/sqlite.h"

namespace lendwise::service {

SqliteAnswerStore::SqliteAnswerStore(const QString &databasePath)
    : m_db(std::make_unique<Database>(databasePath))
{
    prepareSchema(*m_db);
}

SqliteAnswerStore::~SqliteAnswerStore() = default;

std::optional<StoredAnswer> SqliteAnswerStore::get(const QString &library, const QString &edition)
{
    Statement s(m_db->handle(),
                "SELECT fetched_at, nobook, payload FROM answer_cache WHERE library_code = ?1 AND edition_key = ?2");
    s.bind(1, library).bind(2, edition);
    if (!s.step())
        return std::nullopt;
    return StoredAnswer{s.integer(0), s.integer(1) != 0, s.blob(2)};
}

void SqliteAnswerStore::put(const QString &library, const QString &edition, const StoredAnswer &answer)
{
    Statement s(m_db->handle(),
                "INSERT INTO answer_cache(library_code, edition_key, fetched_at, nobook, payload)"
                " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(library_code, edition_key) DO UPDATE SET"
                " fetched_at = excluded.fetched_at, nobook = excluded.nobook, payload = excluded.payload");
    s.bind(1, library).bind(2, edition).bind(3, answer.fetchedAtMs).bind(4, qint64(answer.nobook));
    s.bind(5, answer.payload);
    s.exec();
}

} // namespace lendwise::service
