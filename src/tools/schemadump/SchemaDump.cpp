// tesvora-schemadump: writes the hotel schema data file from a live
// database's catalogue.
//
//   tesvora-schemadump --params hotel.params --merge data/schema/HotelSchema.txt
//                      --output data/schema/HotelSchema.txt
//
// The parameters file holds the connection as Name=Value lines (Driver,
// OdbcDriver, HostName, Database, User_Name, ...). The password may stay out
// of it: TESVORA_DB_PASSWORD supplies it instead. Messages show the
// parameters with the password masked. The output is written to a new file
// that replaces the target only when complete, so a failed run leaves the
// old data file as it was.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "db/driver/DbClient.h"
#include "dictionary/SchemaCatalogue.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolVersion.h"
#include "util/Exceptions.h"
#include "util/UnitController.h"

namespace {

using namespace tesvora;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception(u"Cannot read " + FromUtf8(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TDbParams ReadParams(const std::string& path) {
    std::vector<String> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        lines.push_back(FromUtf8(line));
    }
    TDbParams params = TDbParams::FromLines(lines);
    if (const char* password = std::getenv("TESVORA_DB_PASSWORD"); password && *password)
        params.Set(dbparam::Password, FromUtf8(password));
    return params;
}

void WriteText(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            throw Exception(u"Cannot write " + FromUtf8(temporary));
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        throw Exception(u"Cannot replace " + FromUtf8(path) + u": " + FromUtf8(error.message()));
    }
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the hotel schema data file from a live database's catalogue."};
    tesvora::tools::AddVersionFlag(app, "tesvora-schemadump");
    std::string paramsFile, schema = "dbo", dialect = "sqlserver", mergeFile, outputFile;
    bool addNewTables = false;
    app.add_option("--params", paramsFile, "connection parameters, Name=Value per line")
        ->required();
    app.add_option("--schema", schema, "the database schema to read")->capture_default_str();
    app.add_option("--dialect", dialect, "how the catalogue tells identity columns")
        ->check(CLI::IsMember({"sqlserver", "standard"}))
        ->capture_default_str();
    app.add_option("--merge", mergeFile,
                   "the current data file: its table list and reviewed tables are kept");
    app.add_option("--output", outputFile, "where to write the data file (default: stdout)");
    app.add_flag("--add-new-tables", addNewTables,
                 "also write catalogue tables that the current data file does not list");
    if (const auto status = tesvora::tools::ParseCommandLine(app, argc, argv))
        return *status;

    // The framework's units run from here to the end of main and are shut
    // down in order then, not left to the process's exit.
    const TUnitLifetime units;
    try {
        const TDbParams params = ReadParams(paramsFile);
        const String existing = mergeFile.empty() ? String() : FromUtf8(ReadText(mergeFile));
        std::unique_ptr<TDbClientConnection> db = OpenDbClient(params);
        const TCatalogue catalogue = ReadCatalogue(
            *db, FromUtf8(schema),
            dialect == "standard" ? TCatalogueDialect::Standard : TCatalogueDialect::SqlServer);
        db->Close();
        TSchemaDumpOptions options;
        options.AddNewTables = addNewTables;
        options.Source = params.Value(dbparam::Database) + u"/" + FromUtf8(schema);
        const TSchemaDump dump = WriteSchemaData(catalogue, existing, options);
        for (const String& note : dump.Notes)
            std::cerr << "note: " << ToUtf8(note) << "\n";
        if (outputFile.empty())
            std::cout << ToUtf8(dump.Text);
        else
            WriteText(outputFile, ToUtf8(dump.Text));
        std::cerr << "tesvora-schemadump: " << catalogue.Tables.size()
                  << " tables in the catalogue, " << dump.TablesFromCatalogue
                  << " written from it\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tesvora-schemadump: " << ToUtf8(ExceptionMessage(e)) << "\n";
        return 1;
    }
}
