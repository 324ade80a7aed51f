#pragma once

#include "storage/database.h"

namespace velnix::dev::storage {

/// Creates the tables of a new database; leaves an existing one as it is.
void ensure_schema(Database& db);
/// Whether the database holds no user yet (seeding applies only then).
bool is_empty(Database& db);

}  // namespace velnix::dev::storage
