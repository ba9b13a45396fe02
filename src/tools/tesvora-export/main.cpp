// tesvora-export: runs an export the way the hotel system drives the
// library, from an export-run file, and reports what it wrote.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "ExportRun.h"
#include "platform/Environment.h"
#include "tools/hoteldb/HotelDatabase.h"

namespace {

namespace fs = std::filesystem;

// Points the library at the embedded hotel database `database`, making it
// from the schema and the seed folder beside the run file (hotel: seed.sql,
// then its other scripts) when it does not exist: a user file beside it,
// named by TESVORA_HOME.
void UseHotelDatabase(fs::path database, const fs::path& runFile) {
    namespace hoteldb = tesvora::hoteldb;
    database = fs::absolute(database);
    if (!fs::exists(database)) {
        const fs::path seed = runFile.parent_path() / "hotel";
        const bool seeded = fs::is_directory(seed);
        hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                     seeded ? hoteldb::ReadSeedFolder(seed)
                                            : std::vector<hoteldb::TSeedScript>{});
        std::cout << "hotel database created: " << database.string()
                  << (seeded ? " (seed " + seed.string() + ")" : std::string()) << "\n";
    }
    const fs::path home = database.parent_path();
    (void)hoteldb::WriteUserFile(home, database);
    if (!tesvora::platform::SetProcessEnvironmentVariable(u"TESVORA_HOME",
                                                          tesvora::FromUtf8(home.string())))
        throw std::runtime_error("cannot set TESVORA_HOME");
    std::cout << "hotel database: " << database.string() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Replays an export run through the Navision export library"};
    tesvora::tools::TRunOptions options;
    std::string outFolder, workFolder;
    app.add_option("--run", options.RunFile, "Export-run file (JSON)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--out", outFolder, "Export folder for both families (instead of FXFilePath)");
    app.add_option("--work", workFolder,
                   "Current folder during the run; the daily log goes to its Logs folder");
    std::string database;
    bool noDatabase = false;
    app.add_option("--database", database,
                   "Embedded hotel database that the footer's difference posting reads; made "
                   "from the schema and the scripts of <run folder>/hotel when missing (default "
                   "with --work: <work>/hotel.db)");
    app.add_flag("--no-database", noDatabase,
                 "Leave the database to the user file that the library finds itself");
    CLI11_PARSE(app, argc, argv);
    if (!outFolder.empty())
        options.OutFolder = outFolder;
    if (!workFolder.empty())
        options.WorkFolder = workFolder;

    try {
        if (!noDatabase && (!database.empty() || !workFolder.empty()))
            UseHotelDatabase(database.empty() ? fs::path(workFolder) / "hotel.db"
                                              : fs::path(database),
                             options.RunFile);
        std::ifstream in(options.RunFile);
        const nlohmann::json run = nlohmann::json::parse(in);
        const auto report = tesvora::tools::RunExport(run, options);
        tesvora::tools::PrintReport(report, std::cout);
        return report.AllTrue() ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "tesvora-export: " << options.RunFile.string() << ": " << e.what() << "\n";
        return 1;
    }
}
