// Compiled into every program that links tesvora::dbsqlite, so that the
// "sqlite" driver is known to the factory without a call of its own (a
// registration inside the static library would be dropped by the linker).
#include "db/driver/sqlite/SqliteDbClient.h"

namespace {
[[maybe_unused]] const bool SqliteDriverRegistered = (tesvora::RegisterSqliteDbClient(), true);
} // namespace
