// tesvora-export: runs exports the way the hotel system drives the library
// and reports what they wrote.
//
//   run     exports one business day from the hotel database: the export
//           objects from the hotel settings, the journal from the postings
//           of the day, the debtor file from its invoices;
//   replay  replays an export-run file (JSON) through the exports.
//
// Exit status: 0 when every call succeeded and every journal balances, 1
// when it could not run (bad date, missing database, bad query), 2 for a
// command line it cannot run with, 3 when the export ran but a line failed
// or a journal file does not sum to zero, 4 when a journal was off by more
// than rounding explains before the footer posted its difference to the
// rounding account (--tolerance sets the limit, --allow-unbalanced accepts
// it).
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include <unistd.h>

#include "DayExport.h"
#include "ExportRun.h"
#include "export/LibraryVersion.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolDatabase.h"
#include "tools/common/ToolVersion.h"
#include "tools/hoteldb/HotelDatabase.h"
#include "util/DateTime.h"
#include "util/UnitController.h"

namespace {

namespace fs = std::filesystem;
namespace hoteldb = tesvora::hoteldb;
using tesvora::String;

// Points the framework at exactly the embedded hotel database named, read
// only, through a user file in the run's private work folder.
void UseEmbeddedDatabase(const fs::path& database, const fs::path& workFolder) {
    tesvora::tools::UseEmbeddedDatabase(database, workFolder,
                                        tesvora::tools::TDatabaseAccess::ReadOnly);
    std::cout << "hotel database: " << database.string() << "\n";
}

// Points the framework at exactly the database that a user file describes
// (SQL Server through ODBC, or any other driver the file names).
void UseUserFile(const fs::path& userFile) {
    tesvora::tools::UseUserFile(userFile);
    std::cout << "user file: " << fs::absolute(userFile).string() << "\n";
}

// Exactly "YYYY-MM-DD" (four, two and two digits) naming a real date;
// raises for anything else. The date names the files the run overwrites, so
// a sign, a blank or a short field must not slip through as another year.
tesvora::TDateTime ParseDate(const std::string& text) {
    auto digits = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-';
    const int y = shaped ? digits(0, 4) : -1, m = shaped ? digits(5, 2) : -1,
              d = shaped ? digits(8, 2) : -1;
    if (y < 1 || m < 0 || d < 0 || !tesvora::IsValidDate(y, m, d))
        throw std::runtime_error("bad date \"" + text + "\": expected a date as YYYY-MM-DD");
    return tesvora::EncodeDate(y, m, d);
}

// A query given as text, or as @FILE.
String QueryText(const std::string& option) {
    if (option.empty() || option[0] != '@')
        return tesvora::FromUtf8(option);
    const fs::path file = option.substr(1);
    if (!fs::is_regular_file(file))
        throw std::runtime_error("the query file " + file.string() + " does not exist");
    return tesvora::FromUtf8(hoteldb::ReadTextFile(file));
}

struct TRunArgs {
    std::string Date, Database, UserFile, PostingsSql, InvoicesSql, Out, Work;
    std::string Tolerance;
    bool Period = false;
    bool AllowUnbalanced = false;
};

// A tolerance of zero or more, with a full stop for decimals.
tesvora::Currency ParseTolerance(const std::string& text) {
    try {
        const tesvora::Currency tolerance = tesvora::Currency::Parse(text);
        if (tolerance >= tesvora::Currency())
            return tolerance;
    } catch (const std::exception&) {
    }
    throw std::runtime_error("bad tolerance \"" + text + "\": expected an amount of 0 or more");
}

int Run(const TRunArgs& args) {
    const tesvora::tools::TWorkFolder work("tesvora-export");
    tesvora::tools::TDayExportOptions options;
    options.Date = ParseDate(args.Date);
    options.PeriodPath = args.Period;
    if (!args.Tolerance.empty())
        options.Tolerance = ParseTolerance(args.Tolerance);
    options.AllowUnbalanced = args.AllowUnbalanced;
    options.PostingsSql = QueryText(args.PostingsSql);
    options.InvoicesSql = QueryText(args.InvoicesSql);
    if (!args.Out.empty())
        options.OutFolder = args.Out;
    if (!args.Work.empty())
        options.WorkFolder = args.Work;
    options.Progress = &std::cerr;
    options.ProgressInPlace = isatty(STDERR_FILENO) != 0;
    if (!args.UserFile.empty()) {
        UseUserFile(args.UserFile);
    } else {
        const fs::path database = fs::absolute(
            !args.Database.empty()
                ? fs::path(args.Database)
                : (args.Work.empty() ? fs::path(".") : fs::path(args.Work)) / "hotel.db");
        if (!fs::is_regular_file(database))
            throw std::runtime_error("the hotel database " + database.string() +
                                     " does not exist (make one with tesvora-hoteldb --database " +
                                     database.string() + " --seed data/demo/hotel)");
        UseEmbeddedDatabase(database, work.Path());
    }
    const auto report = tesvora::tools::RunDayExport(options);
    tesvora::tools::PrintReport(report, std::cout);
    return report.Status();
}

struct TReplayArgs {
    tesvora::tools::TRunOptions Options;
    std::string Out, Work, Database;
    bool NoDatabase = false;
};

int Replay(TReplayArgs& args) {
    const tesvora::tools::TWorkFolder work("tesvora-export");
    if (!args.Out.empty())
        args.Options.OutFolder = args.Out;
    if (!args.Work.empty())
        args.Options.WorkFolder = args.Work;
    if (!args.NoDatabase && (!args.Database.empty() || !args.Work.empty())) {
        const fs::path database = fs::absolute(
            args.Database.empty() ? fs::path(args.Work) / "hotel.db" : fs::path(args.Database));
        if (!fs::exists(database)) {
            const fs::path seeds = args.Options.RunFile.parent_path() / "hotel";
            hoteldb::CreateHotelDatabase(database, hoteldb::ReadTextFile(hoteldb::FindSchemaSql()),
                                         fs::is_directory(seeds)
                                             ? hoteldb::ReadSeedFolder(seeds)
                                             : std::vector<hoteldb::TSeedScript>{});
            std::cout << "hotel database created: " << database.string() << " (seed folder "
                      << seeds.string() << ")\n";
        }
        UseEmbeddedDatabase(database, work.Path());
    }
    std::ifstream in(args.Options.RunFile);
    const nlohmann::json run = nlohmann::json::parse(in);
    const auto report = tesvora::tools::RunExport(run, args.Options);
    tesvora::tools::PrintReport(report, std::cout);
    return report.Status();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs Navision exports through the export library"};
    tesvora::tools::AddVersionFlag(app, "tesvora-export");
    app.require_subcommand(1);

    TRunArgs run;
    CLI::App* runCommand =
        app.add_subcommand("run", "Exports one business day from the hotel database");
    runCommand->add_option("--date", run.Date, "Business date, YYYY-MM-DD")->required();
    auto* database = runCommand->add_option(
        "--database", run.Database,
        "Embedded hotel database made by tesvora-hoteldb (default: hotel.db in the work folder)");
    runCommand
        ->add_option("--user-file", run.UserFile,
                     "UserId.Sys of the hotel database (SQL Server through ODBC)")
        ->excludes(database);
    runCommand->add_option("--postings-sql", run.PostingsSql,
                           "Postings query (TEXT or @FILE): the account information, Amount "
                           "and VATAmount of each journal line");
    runCommand->add_option("--invoices-sql", run.InvoicesSql,
                           "Invoices query (TEXT or @FILE): columns named after the invoice "
                           "object's fields");
    runCommand->add_option("--out", run.Out, "Export folder, in place of the folder settings");
    runCommand->add_option("--work", run.Work,
                           "Current folder during the run; the daily log goes to its Logs folder");
    runCommand->add_flag("--period", run.Period, "Export into the period folders of the settings");
    runCommand->add_option("--tolerance", run.Tolerance,
                           "Difference a journal may show before its rounding line (default: "
                           "0.005 for each line written); a larger one exits with 3");
    runCommand->add_flag("--allow-unbalanced", run.AllowUnbalanced,
                         "Report a journal beyond the tolerance without failing the run");

    TReplayArgs replay;
    CLI::App* replayCommand =
        app.add_subcommand("replay", "Replays an export-run file (JSON) through the exports");
    replayCommand->add_option("--run", replay.Options.RunFile, "Export-run file (JSON)")
        ->required()
        ->check(CLI::ExistingFile);
    replayCommand->add_option("--out", replay.Out,
                              "Export folder for both families (instead of FXFilePath)");
    replayCommand->add_option("--work", replay.Work,
                              "Current folder during the run; the daily log goes to its Logs "
                              "folder");
    replayCommand->add_option("--database", replay.Database,
                              "Embedded hotel database that the footer's difference posting "
                              "reads; made from the schema and the seed folder <run folder>/hotel "
                              "when missing (default with --work: <work>/hotel.db)");
    replayCommand->add_flag("--no-database", replay.NoDatabase,
                            "Leave the database to the user file that the library finds itself");
    if (const auto status = tesvora::tools::ParseCommandLine(app, argc, argv))
        return *status;

    // A daily log written during the run opens with the library's version,
    // as it does in the hotel system.
    tesvora::exports::AnnounceLibraryInLog();
    int status = 1;
    try {
        status = runCommand->parsed() ? Run(run) : Replay(replay);
    } catch (const std::exception& e) {
        std::cerr << "tesvora-export: " << tesvora::tools::ToolErrorText(e) << "\n";
        status = 1;
    }
    // The pool and its connections are released before the process ends.
    for (const String& failure : tesvora::ShutdownUnits())
        std::cerr << "tesvora-export: shut-down: " << tesvora::ToUtf8(failure) << "\n";
    return status;
}
