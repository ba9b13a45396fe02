// The embedded hotel database: a database file of the embedded driver made
// from the hotel schema's DDL (generated from the data dictionary at build
// time) and seed scripts, and the user file that points the framework's
// connection states at it.
//
// A seed folder holds seed.sql, run first, and further *.sql scripts (one
// per subject: settings, postings, ...) run after it in name order, so a
// subject can be added by dropping its script beside the others.
//
// Header-only so that every native program on the export library (the
// tesvora-export host, tesvora-hoteldb, the tests) uses the one copy of the
// client layer inside that library.
//
// Failure: Exception naming the file or statement; a database that could
// not be completed is removed, so a half-made file is never mistaken for a
// good one.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/driver/DbClient.h"
#include "db/driver/SqlTokenizer.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "util/Exceptions.h"
#include "util/Types.h"

namespace tesvora::hoteldb {

namespace fs = std::filesystem;

// The first line of a user file written here; such a file may be replaced.
inline constexpr std::string_view UserFileMark =
    "; Written for the embedded hotel database; replaced when the database is made again.";

// The statements of a script: split at ";" outside strings, quoted names and
// comments; parts without a statement are dropped.
inline std::vector<String> SplitScript(StringView script) {
    std::vector<String> statements;
    String current;
    bool significant = false;
    for (const dbdriver::TSqlToken& token : dbdriver::TokenizeSql(script)) {
        if (token.Kind == dbdriver::TSqlTokenKind::Operator && token.Text == u";") {
            if (significant)
                statements.push_back(current);
            current.clear();
            significant = false;
            continue;
        }
        significant = significant || token.IsSignificant();
        if (significant || token.IsSignificant())
            current += token.Text;
    }
    if (significant)
        statements.push_back(current);
    return statements;
}

// A CREATE TABLE of the DDL with its table in schema dbo, where the embedded
// driver keeps the hotel tables; other statements stay as they are.
inline String InSchemaDbo(StringView statement) {
    const auto tokens = dbdriver::TokenizeSql(statement);
    std::vector<size_t> words;
    for (size_t i = 0; i < tokens.size() && words.size() < 4; ++i)
        if (tokens[i].IsSignificant())
            words.push_back(i);
    if (words.size() < 4 || !tokens[words[0]].Is(u"CREATE") || !tokens[words[1]].Is(u"TABLE") ||
        tokens[words[3]].Text == u".")
        return String(statement);
    String out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i == words[2])
            out += u"dbo.";
        out += tokens[i].Text;
    }
    return out;
}

inline std::string ReadTextFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Exception(u"Cannot read " + platform::FrameworkPath(file));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The schema's DDL: the file named by TESVORA_HOTEL_SCHEMA_SQL, else
// ../share/tesvora/hotel_schema.sql beside the installed program's folder,
// else generated/dictionary/hotel_schema.sql in the build folder above the
// running program.
inline fs::path FindSchemaSql() {
    if (auto named = platform::EnvironmentVariable(u"TESVORA_HOTEL_SCHEMA_SQL");
        named && !named->empty())
        return platform::NativePath(*named);
    const fs::path programFolder = platform::NativePath(platform::ExecutablePath()).parent_path();
    if (const fs::path installed =
            programFolder.parent_path() / "share" / "tesvora" / "hotel_schema.sql";
        fs::exists(installed))
        return installed;
    const fs::path relative = fs::path("generated") / "dictionary" / "hotel_schema.sql";
    for (fs::path folder = programFolder; !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder / relative))
            return folder / relative;
        if (folder == folder.parent_path())
            break;
    }
    throw Exception(u"The hotel schema (share/tesvora/hotel_schema.sql, or "
                    u"generated/dictionary/hotel_schema.sql in a build) was not found near the "
                    u"program's folder; name it with TESVORA_HOTEL_SCHEMA_SQL");
}

// One seed script: where it came from (for messages) and its UTF-8 text.
struct TSeedScript {
    fs::path File;
    std::string Text;
};

// The scripts of a seed folder: seed.sql first (when present), then every
// other file ending in ".sql" in the order of their names. Raises when the
// folder does not exist.
inline std::vector<TSeedScript> ReadSeedFolder(const fs::path& folder) {
    if (!fs::is_directory(folder))
        throw Exception(u"The seed folder " + platform::FrameworkPath(folder) + u" does not exist");
    std::vector<fs::path> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".sql" &&
            entry.path().filename() != "seed.sql")
            others.push_back(entry.path());
    std::sort(others.begin(), others.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    std::vector<TSeedScript> scripts;
    if (fs::exists(folder / "seed.sql"))
        scripts.push_back({folder / "seed.sql", ReadTextFile(folder / "seed.sql")});
    for (const fs::path& file : others)
        scripts.push_back({file, ReadTextFile(file)});
    return scripts;
}

// Creates `database` from the DDL and the seed scripts (UTF-8), in one
// transaction. Raises when the file exists already or a statement fails (the
// message names the seed file); a failed database is removed.
inline void CreateHotelDatabase(const fs::path& database, std::string_view ddlUtf8,
                                const std::vector<TSeedScript>& seeds) {
    if (fs::exists(database))
        throw Exception(u"The hotel database " + platform::FrameworkPath(database) +
                        u" exists already");
    if (!database.parent_path().empty())
        fs::create_directories(database.parent_path());
    try {
        TDbParams params{{String(dbparam::Driver), u"sqlite"},
                         {String(dbparam::Database), platform::FrameworkPath(database)},
                         {u"CreateDatabase", u"1"}};
        auto connection = OpenDbClient(params);
        connection->BeginTransaction();
        for (const String& statement : SplitScript(FromUtf8(std::string(ddlUtf8))))
            (void)connection->Execute(InSchemaDbo(statement));
        for (const TSeedScript& seed : seeds) {
            try {
                for (const String& statement : SplitScript(FromUtf8(seed.Text)))
                    (void)connection->Execute(statement);
            } catch (const std::exception& e) {
                if (seed.File.empty())
                    throw;
                throw Exception(u"Seed " + platform::FrameworkPath(seed.File) + u": " +
                                ExceptionMessage(e));
            }
        }
        connection->Commit();
        connection->Close();
    } catch (...) {
        std::error_code ignored;
        fs::remove(database, ignored);
        fs::remove(fs::path(database).concat("-wal"), ignored);
        fs::remove(fs::path(database).concat("-shm"), ignored);
        throw;
    }
}

// The same with one seed script given as text.
inline void CreateHotelDatabase(const fs::path& database, std::string_view ddlUtf8,
                                std::string_view seedUtf8) {
    CreateHotelDatabase(database, ddlUtf8, {TSeedScript{{}, std::string(seedUtf8)}});
}

// Writes folder/UserId.Sys naming the embedded database (to be opened
// read-only with readOnly). A user file that was not written here is never
// replaced (Exception).
inline fs::path WriteUserFile(const fs::path& folder, const fs::path& database,
                              bool readOnly = false) {
    const fs::path file = folder / "UserId.Sys";
    if (fs::exists(file) && ReadTextFile(file).rfind(UserFileMark, 0) != 0)
        throw Exception(u"A user file of another database is in the way: " +
                        platform::FrameworkPath(file));
    fs::create_directories(folder);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << UserFileMark << "\r\n"
        << "[Database]\r\n"
        << "ServerName=embedded\r\n"
        << "DatabaseName=" << ToUtf8(platform::FrameworkPath(fs::absolute(database))) << "\r\n"
        << "[DbClient]\r\n"
        << "Driver=sqlite\r\n";
    if (readOnly)
        out << "ReadOnly=1\r\n";
    if (!out)
        throw Exception(u"Cannot write " + platform::FrameworkPath(file));
    return file;
}

} // namespace tesvora::hoteldb
