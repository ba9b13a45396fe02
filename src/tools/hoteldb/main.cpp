// tesvora-hoteldb: makes the embedded hotel database and the user file that
// points the framework (the export library's difference posting, the
// tesvora-export host) at it.
#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolVersion.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "tools/hoteldb/ServerDatabase.h"
#include "util/UnitController.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    namespace hoteldb = tesvora::hoteldb;
    CLI::App app{"Creates the embedded hotel database from the schema and a seed"};
    tesvora::tools::AddVersionFlag(app, "tesvora-hoteldb");
    fs::path database, seed, schema, userFileFolder, serverUserFile;
    bool replace = false;
    auto* databaseOption = app.add_option("--database", database, "Database file to create");
    app.add_option("--user-file", serverUserFile,
                   "A user file naming a PostgreSQL server's database: the schema, the "
                   "GetNextNumber function and the seed are made there")
        ->check(CLI::ExistingFile)
        ->excludes(databaseOption);
    app.add_option("--seed", seed,
                   "Seed run after the schema: a folder (seed.sql first, then its other *.sql "
                   "in name order, e.g. data/demo/hotel) or one SQL script")
        ->check(CLI::ExistingPath);
    app.add_option("--schema", schema,
                   "The schema's DDL (default: share/tesvora/hotel_schema.sql of the installation, "
                   "or the build's generated/dictionary/hotel_schema.sql)")
        ->check(CLI::ExistingFile);
    app.add_option("--user-file-folder", userFileFolder,
                   "Folder for a UserId.Sys naming the database (for TESVORA_HOME)");
    app.add_flag("--replace", replace, "Replace an existing database once the new one is complete");
    if (const auto status = tesvora::tools::ParseCommandLine(app, argc, argv))
        return *status;
    if (database.empty() && serverUserFile.empty()) {
        std::cerr << "tesvora-hoteldb: give --database FILE or --user-file FILE\n";
        return 2;
    }

    // The framework's units run from here to the end of main and are shut
    // down in order then (the pool closing its connections), not left to
    // the process's exit.
    const tesvora::TUnitLifetime units;
    try {
        if (!serverUserFile.empty()) {
            std::vector<hoteldb::TSeedScript> scripts;
            if (fs::is_directory(seed))
                scripts = hoteldb::ReadSeedFolder(seed);
            else if (!seed.empty())
                scripts.push_back({seed, hoteldb::ReadTextFile(seed)});
            const fs::path ddl = schema.empty() ? hoteldb::FindPostgresSchemaSql() : schema;
            const tesvora::TDbParams params = hoteldb::UserFileParams(serverUserFile);
            hoteldb::CreateServerHotelDatabase(
                params, hoteldb::ReadTextFile(ddl),
                hoteldb::ReadTextFile(hoteldb::FindPostgresGetNextNumber()), scripts, replace);
            std::cout << "created the hotel database " << tesvora::ToUtf8(params.MaskedText())
                      << " (schema " << ddl.string();
            for (const hoteldb::TSeedScript& script : scripts)
                std::cout << ", seed " << script.File.string();
            std::cout << ")\n";
            return 0;
        }
        if (fs::exists(database) && !replace)
            throw tesvora::Exception(u"The hotel database " +
                                     tesvora::platform::FrameworkPath(database) +
                                     u" exists already (give --replace to make it again)");
        const fs::path ddl = schema.empty() ? hoteldb::FindSchemaSql() : schema;
        std::vector<hoteldb::TSeedScript> scripts;
        if (fs::is_directory(seed))
            scripts = hoteldb::ReadSeedFolder(seed);
        else if (!seed.empty())
            scripts.push_back({seed, hoteldb::ReadTextFile(seed)});
        // Made beside the old one, which is replaced only by a complete new
        // database: a schema or seed that fails leaves the old one as it was.
        const fs::path building = fs::path(database).concat(".new");
        std::error_code ignored;
        fs::remove(building, ignored);
        hoteldb::CreateHotelDatabase(building, hoteldb::ReadTextFile(ddl), scripts);
        // The old file's journal would be read into the new file.
        fs::remove(fs::path(database).concat("-wal"));
        fs::remove(fs::path(database).concat("-shm"));
        fs::rename(building, database);
        std::cout << "created " << database.string() << " (schema " << ddl.string();
        for (const hoteldb::TSeedScript& script : scripts)
            std::cout << ", seed " << script.File.string();
        std::cout << ")\n";
        if (!userFileFolder.empty())
            std::cout << "wrote " << hoteldb::WriteUserFile(userFileFolder, database).string()
                      << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tesvora-hoteldb: " << tesvora::tools::ToolErrorText(e) << "\n";
        return 1;
    }
}
