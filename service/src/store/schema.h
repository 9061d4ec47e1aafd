#pragma once

#include "store/sqlite.h"

namespace lendwise::service {

// Creates what is missing and switches the database to WAL, so that an import can
// write while the server keeps answering.
void prepareSchema(Database &db);

// Inside a transaction: without the trigger, new editions stay out of the trigram index
// until restoreTitleIndexTrigger, so a large import can index them in one statement.
void suspendTitleIndexTrigger(Database &db);
void restoreTitleIndexTrigger(Database &db);

} // namespace lendwise::service
