// The hotel database of a command-line tool: the options that name it
// (--database FILE for the embedded database, --user-file FILE for any
// database a user file describes, SQL Server through ODBC among them) and
// pointing the framework's connection states at it.
//
//   tools::TDatabaseOptions db;
//   tools::AddDatabaseOptions(*command, db);
//   ... parse ...
//   tools::TWorkFolder work("tesvora-identity");
//   tools::UseDatabase(db, work.Path(), tools::TDatabaseAccess::ReadOnly);
//
// The database or user file named is the one used: it is handed to the
// framework by its path before any connection is made, so the framework's
// own search for a user file (the program's folder, its parent folder,
// TESVORA_HOME) never takes part, and a run that finds the framework already
// on another user file stops. Nothing is written beside the database: the
// user file of an embedded database goes to a private work folder, and a
// tool that only reads opens the database read-only.
//
// Header-only so that a program on the export library reaches the one copy
// of the framework inside that library, and the other tools their own.
//
// Failure: Exception naming the missing file or the user file in the way;
// the state collection's errors for a user file it cannot use.
//
// Thread use: the main thread, before the first connection state is taken.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "db/XState.h"
#include "platform/Folders.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/Exceptions.h"
#include "util/Types.h"

namespace tesvora::tools {

struct TDatabaseOptions {
    std::filesystem::path Database;
    std::filesystem::path UserFile;

    [[nodiscard]] bool Given() const { return !Database.empty() || !UserFile.empty(); }
};

// Whether a tool writes to the database.
enum class TDatabaseAccess { ReadOnly, ReadWrite };

// --database and --user-file on `command`, excluding each other.
inline void AddDatabaseOptions(CLI::App& command, TDatabaseOptions& options) {
    auto* database = command.add_option("--database", options.Database,
                                        "Embedded hotel database (made by tesvora-hoteldb)");
    auto* userFile = command.add_option("--user-file", options.UserFile,
                                        "User file of a SQL Server database (ODBC)");
    database->excludes(userFile);
}

// A private folder for the user file of an embedded database, named after
// the program and the process, removed with everything in it at the end.
class TWorkFolder {
public:
    explicit TWorkFolder(const std::string& program)
        : FPath(std::filesystem::temp_directory_path() /
                (program + "-" + std::to_string(::getpid()))) {}
    ~TWorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// Points the connection states at exactly `userFile`; Exception when they
// already work from another user file.
inline void InitUsersFrom(const std::filesystem::path& userFile) {
    TStateCollection* states = StateCollection();
    if (states == nullptr)
        throw Exception(u"The connection pool is not available");
    const String named = platform::FrameworkPath(userFile);
    states->Init(TPoolType::ptNormal, named, u"");
    const TDbUser* user =
        states->DBUserList() != nullptr ? states->DBUserList()->CurrentDbUser() : nullptr;
    const TIniFileReader* used = user != nullptr ? user->Sections() : nullptr;
    if (used == nullptr || used->FileName() != named)
        throw Exception(u"The program was already working with the user file " +
                        (used == nullptr ? String(u"(none)") : used->FileName()) +
                        u" and cannot use " + named + u"; start it again");
}

// The embedded database file (a user file for it is written to
// `workFolder`, read-only for ReadOnly); Exception "The database <file> does
// not exist (make it with tesvora-hoteldb)" when there is no such file.
inline void UseEmbeddedDatabase(const std::filesystem::path& database,
                                const std::filesystem::path& workFolder, TDatabaseAccess access) {
    if (!std::filesystem::is_regular_file(database))
        throw Exception(u"The database " + platform::FrameworkPath(database) +
                        u" does not exist (make it with tesvora-hoteldb)");
    InitUsersFrom(hoteldb::WriteUserFile(workFolder, std::filesystem::absolute(database),
                                         access == TDatabaseAccess::ReadOnly));
}

// The database the user file describes; Exception "The user file <file>
// does not exist" when there is no such file.
inline void UseUserFile(const std::filesystem::path& userFile) {
    if (!std::filesystem::is_regular_file(userFile))
        throw Exception(u"The user file " + platform::FrameworkPath(userFile) +
                        u" does not exist (give --user-file FILE or --database FILE)");
    InitUsersFrom(std::filesystem::absolute(userFile));
}

// Whichever of the two was given; Exception when neither was.
inline void UseDatabase(const TDatabaseOptions& options, const std::filesystem::path& workFolder,
                        TDatabaseAccess access) {
    if (!options.Database.empty())
        UseEmbeddedDatabase(options.Database, workFolder, access);
    else if (!options.UserFile.empty())
        UseUserFile(options.UserFile);
    else
        throw Exception(u"No database: give --database FILE or --user-file FILE");
}

} // namespace tesvora::tools
