/*
 * Connects a tool to the database its command line names. AddDatabaseOptions registers --database
 * and --user-file. UseDatabase then either writes a user file for the embedded database into a
 * TWorkFolder or takes the given user file. Both routes hand that file to the state collection
 * through InitUsers.
 */
#include "tools/common/ToolDatabase.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "db/XState.h"
#include "platform/Folders.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/Exceptions.h"

namespace tesvora::tools {

namespace fs = std::filesystem;

namespace {

// Raises when the framework has no state collection; otherwise it initialises a normal pool from
// the file's path in framework form.
void InitUsers(const fs::path& userFile) {
    TStateCollection* states = StateCollection();
    if (states == nullptr)
        throw Exception(u"The connection pool is not available");
    states->Init(TPoolType::ptNormal, platform::FrameworkPath(userFile), u"");
}

} // namespace

void AddDatabaseOptions(CLI::App& command, TDatabaseOptions& options) {
    auto* database = command.add_option("--database", options.Database,
                                        "Embedded hotel database (made by tesvora-hoteldb)");
    auto* userFile = command.add_option("--user-file", options.UserFile,
                                        "User file of a SQL Server database (ODBC)");
    database->excludes(userFile);
}

// For example "tesvora-identity-4711" under the temp folder; the constructor does not create the
// folder.
TWorkFolder::TWorkFolder(const std::string& program)
    : FPath(fs::temp_directory_path() / (program + "-" + std::to_string(::getpid()))) {}

TWorkFolder::~TWorkFolder() {
    // Errors are ignored so the destructor never throws, including when the folder was never made.
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

void UseEmbeddedDatabase(const fs::path& database, const fs::path& workFolder) {
    if (!fs::is_regular_file(database))
        throw Exception(u"The database " + platform::FrameworkPath(database) +
                        u" does not exist (make it with tesvora-hoteldb)");
    InitUsers(hoteldb::WriteUserFile(workFolder, fs::absolute(database)));
}

void UseUserFile(const fs::path& userFile) {
    if (!fs::is_regular_file(userFile))
        throw Exception(u"The user file " + platform::FrameworkPath(userFile) + u" does not exist");
    InitUsers(userFile);
}

// Database wins over UserFile, and with neither set nothing is initialised.
void UseDatabase(const TDatabaseOptions& options, const fs::path& workFolder) {
    if (!options.Database.empty())
        UseEmbeddedDatabase(options.Database, workFolder);
    else if (!options.UserFile.empty())
        UseUserFile(options.UserFile);
}

} // namespace tesvora::tools
