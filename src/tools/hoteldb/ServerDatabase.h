// The hotel database on a PostgreSQL server that a user file names: the
// schema's PostgreSQL DDL, the number-series function GetNextNumber and the
// seed scripts, the seeds through the same T-SQL translation that every
// tool's statements take.
//
// A database that already holds tables in schema dbo is refused unless
// `replace` is given; replacing drops schema dbo with everything in it.
// The schema is made in one transaction and the seed in another; when the
// seed fails, schema dbo is dropped again, so that no half-made hotel
// database is left.
//
// Header-only, as HotelDatabase.h, for the one copy of the client layer in
// the export library.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "db/XState.h"
#include "db/driver/DbClient.h"
#include "platform/Folders.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/Exceptions.h"

namespace tesvora::hoteldb {

// The PostgreSQL DDL beside the embedded one (hotel_schema.postgresql.sql).
inline fs::path FindPostgresSchemaSql() {
    return FindSchemaSql().parent_path() / "hotel_schema.postgresql.sql";
}

// GetNextNumber.postgresql.sql: share/tesvora/sql of the installation, else
// data/sql of the source tree above the program (TESVORA_GETNEXTNUMBER_SQL
// names another).
inline fs::path FindPostgresGetNextNumber() {
    if (auto named = platform::EnvironmentVariable(u"TESVORA_GETNEXTNUMBER_SQL");
        named && !named->empty())
        return platform::NativePath(*named);
    const fs::path programFolder = platform::NativePath(platform::ExecutablePath()).parent_path();
    const fs::path name = "GetNextNumber.postgresql.sql";
    if (const fs::path installed = programFolder.parent_path() / "share" / "tesvora" / "sql" / name;
        fs::exists(installed))
        return installed;
    for (fs::path folder = programFolder; !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / "data" / "sql" / name))
            return folder / "data" / "sql" / name;
        if (folder == folder.parent_path())
            break;
    }
    throw Exception(u"GetNextNumber.postgresql.sql (share/tesvora/sql) was not found near the "
                    u"program's folder; name it with TESVORA_GETNEXTNUMBER_SQL");
}

// The connection parameters the user file gives (through the framework's
// own reading of it), the password included.
inline TDbParams UserFileParams(const fs::path& userFile) {
    if (!fs::is_regular_file(userFile))
        throw Exception(u"The user file " + platform::FrameworkPath(userFile) + u" does not exist");
    TStateCollection* states = StateCollection();
    if (states == nullptr)
        throw Exception(u"The connection pool is not available");
    states->Init(TPoolType::ptNormal, platform::FrameworkPath(fs::absolute(userFile)), u"");
    TXState* state = TXState::Get(u"tesvora-hoteldb.UserFile");
    TDbParams params;
    if (state != nullptr && state->GetSQLConnection() != nullptr)
        params = state->GetSQLConnection()->Params();
    TXState::Drop(state, false);
    if (params.Empty())
        throw Exception(u"The user file " + platform::FrameworkPath(userFile) +
                        u" gives no connection");
    return params;
}

// After seeding with numbers of their own: every identity continues above
// the highest number of its table.
inline constexpr StringView PostgresIdentityResync =
    u"DO $$ DECLARE r RECORD; BEGIN "
    u"FOR r IN SELECT c.oid::regclass AS t, a.attname AS col FROM pg_attribute a "
    u"JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
    u"WHERE n.nspname = 'dbo' AND a.attidentity <> '' LOOP "
    u"EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), "
    u"COALESCE((SELECT max(%I) FROM %s), 0) + 1, false)', r.t::text, r.col, r.col, r.t); "
    u"END LOOP; END $$";

// Creates the hotel database on the server of `params` (see the top).
inline void CreateServerHotelDatabase(const TDbParams& params, std::string_view ddlUtf8,
                                      std::string_view getNextNumberUtf8,
                                      const std::vector<TSeedScript>& seeds, bool replace) {
    TDbParams native = params;
    native.Set(u"SqlDialect", u"native");
    auto admin = OpenDbClient(native);
    if (admin->QueryValue(u"SELECT version()").AsString().rfind(u"PostgreSQL", 0) != 0)
        throw Exception(u"The server of the user file is not a PostgreSQL server");
    const int tables =
        admin
            ->QueryValue(u"SELECT CAST(COUNT(*) AS INTEGER) FROM information_schema.tables "
                         u"WHERE table_schema = 'dbo'")
            .AsInteger();
    if (tables > 0 && !replace)
        throw Exception(u"The database " + params.Value(dbparam::Database) + u" holds " +
                        IntText(tables) +
                        u" tables in schema dbo already (give --replace to replace them)");
    admin->BeginTransaction();
    if (tables > 0)
        admin->Execute(u"DROP SCHEMA dbo CASCADE");
    admin->Execute(FromUtf8(std::string(ddlUtf8)));
    admin->Execute(FromUtf8(std::string(getNextNumberUtf8)));
    admin->Commit();
    try {
        auto connection = OpenDbClient(params);
        connection->BeginTransaction();
        for (const TSeedScript& seed : seeds) {
            try {
                for (const String& statement : SplitScript(FromUtf8(seed.Text)))
                    (void)connection->Execute(statement);
            } catch (const std::exception& e) {
                throw Exception(u"Seed " + platform::FrameworkPath(seed.File) + u": " +
                                ExceptionMessage(e));
            }
        }
        connection->Commit();
        admin->Execute(PostgresIdentityResync);
    } catch (...) {
        // The schema without its seed is no hotel database.
        admin->Execute(u"DROP SCHEMA IF EXISTS dbo CASCADE");
        throw;
    }
}

} // namespace tesvora::hoteldb
