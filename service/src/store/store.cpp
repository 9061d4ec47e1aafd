/*
 * Chooses between PostgreSQL and SQLite from the database string. Opening, testing and describing
 * all ask pg::Connection::isUri, so they agree on the kind.
 */
#include "store/store.h"

#include "store/postgresstore.h"
#include "store/sqlitestore.h"

#include <QFileInfo>

namespace lendwise::service {

void LookupRows::addLookups(const std::vector<LookupRow> &rows)
{
    // A row with count 3 becomes three addLookup calls; a count of zero or less adds nothing.
    for (const LookupRow &row : rows) {
        for (qint64 i = 0; i < row.count; ++i)
            addLookup(row.edition, row.day);
    }
}

std::unique_ptr<Store> openStore(const QString &database)
{
    if (pg::Connection::isUri(database))
        return std::make_unique<PostgresStore>(database);
    return std::make_unique<SqliteStore>(database);
}

bool isStoreUri(const QString &database)
{
    return pg::Connection::isUri(database);
}

void limitLockWaits(Store &store, int milliseconds)
{
    // The cast gives null for a PostgreSQL store, which is then left unchanged.
    if (auto *sqlite = dynamic_cast<SqliteStore *>(&store))
        sqlite->database().setBusyTimeout(milliseconds);
}

QString describeStore(const QString &database)
{
    if (pg::Connection::isUri(database))
        return pg::Connection::describe(database);
    return QFileInfo(database).absoluteFilePath();
}

} // namespace lendwise::service
