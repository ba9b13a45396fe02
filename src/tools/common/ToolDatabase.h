// The hotel database of a command-line tool: the options that name it
// (--database FILE for the embedded database, --user-file FILE for any
// database a user file describes, SQL Server through ODBC among them) and
// pointing the framework's connection states at it.
//
//   tools::TDatabaseOptions db;
//   tools::AddDatabaseOptions(*command, db);
//   ... parse ...
//   tools::TWorkFolder work("tesvora-identity");
//   tools::UseDatabase(db, work.Path());
//
// Failure: Exception naming the missing file; the state collection's
// errors for a user file it cannot use.
//
// Thread use: the main thread, before the first connection state is taken.
#pragma once

#include <filesystem>
#include <string>

#include "util/Types.h"

namespace CLI {
class App;
}

namespace tesvora::tools {

struct TDatabaseOptions {
    std::filesystem::path Database;
    std::filesystem::path UserFile;

    [[nodiscard]] bool Given() const { return !Database.empty() || !UserFile.empty(); }
};

// --database and --user-file on `command`, excluding each other.
void AddDatabaseOptions(CLI::App& command, TDatabaseOptions& options);

// A private folder for the user file of an embedded database, named after
// the program and the process, removed with everything in it at the end.
class TWorkFolder {
public:
    explicit TWorkFolder(const std::string& program);
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// The embedded database file (a user file for it is written to
// `workFolder`); Exception "The database <file> does not exist (make it
// with tesvora-hoteldb)" when there is no such file.
void UseEmbeddedDatabase(const std::filesystem::path& database,
                         const std::filesystem::path& workFolder);
// The database the user file describes; Exception "The user file <file>
// does not exist" when there is no such file.
void UseUserFile(const std::filesystem::path& userFile);
// Whichever of the two was given; with neither, the framework looks for its
// user file as always (TESVORA_HOME, the program's folder).
void UseDatabase(const TDatabaseOptions& options, const std::filesystem::path& workFolder);

} // namespace tesvora::tools
