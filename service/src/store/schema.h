#pragma once

#include "store/sqlite.h"

namespace lendwise::service {

// Creates what is missing and switches the database to WAL, so that an import can
// write while the server keeps answering.
void prepareSchema(Database &db);

} // namespace lendwise::service
