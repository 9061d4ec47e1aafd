#pragma once

#include "store/sqlite.h"

namespace lendwise::service {

// The schema this build writes and reads, kept in PRAGMA user_version.
constexpr int kSchemaVersion = 3;

class SchemaError : public SqlError
{
public:
    using SqlError::SqlError;
};

// Creates what is missing or migrates an older database in one transaction, and
// switches it to WAL, so that an import can write while the server keeps answering.
// A database newer than this build is refused with a SchemaError.
void prepareSchema(Database &db);
// For read-only connections: throws SchemaError unless the database is at kSchemaVersion.
void checkSchema(Database &db);

// Bumped by every import, inside its transaction; the server rebuilds its index when it changes.
qint64 catalogueGeneration(Database &db);
void bumpCatalogueGeneration(Database &db);

// Inside a transaction: without the trigger, new editions stay out of the trigram index
// until restoreTitleIndexTrigger, so a large import can index them in one statement.
void suspendTitleIndexTrigger(Database &db);
void restoreTitleIndexTrigger(Database &db);

} // namespace lendwise::service
