// tesvora-identity: draws numbers from the number series of the hotel
// database the way the hotel system's modules do (the database's
// GetNextNumber, one atomic step per number), and checks, creates and lists
// series; for scripts and for load tests.
//
//   tesvora-identity next BILLIDENTITY --count 10 --hotel 5 --database hotel.db
//   tesvora-identity create idtFolio --start 1000 --user-file /etc/tesvora/UserId.Sys
//
// Exit code 0 on success (for exists: the series exists), 3 when exists
// finds no series, 2 for a command line it cannot run with, 1 with a message
// on standard error otherwise.
#include <CLI/CLI.hpp>

#include <iostream>

#include "IdentityCommands.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolDatabase.h"
#include "tools/common/ToolVersion.h"
#include "util/UnitController.h"

namespace {

constexpr int kNoSuchSeries = 3;

} // namespace

int main(int argc, char** argv) {
    namespace tools = tesvora::tools;
    CLI::App app{"Draws numbers from the hotel database's number series; checks, creates and "
                 "lists series"};
    tools::AddVersionFlag(app, "tesvora-identity");
    app.require_subcommand(1);
    tools::TDatabaseOptions db;
    std::string series;
    int32_t count = 1;
    int32_t hotel = -1;
    int32_t start = 1;
    bool autoCreate = false;
    uint16_t lockTimeOut = 30000;
    const char* hotelHelp = "Customer number of the hotel (default -1: the series for all hotels)";

    auto* next = app.add_subcommand("next", "Draw numbers and print each on its own line");
    next->add_option("SERIES", series, "Series name (BILLIDENTITY) or member name (idtBill)")
        ->required();
    next->add_option("--count", count,
                     "How many numbers to draw, one by one (default 1); SIGTERM or SIGINT ends "
                     "the run after the number being drawn");
    next->add_option("--hotel", hotel, hotelHelp);
    next->add_flag("--auto-create", autoCreate,
                   "Create a missing series first (last number 1, so the first number is 2)");
    next->add_option("--lock-timeout", lockTimeOut,
                     "Milliseconds to wait for a series another workstation is drawing from, "
                     "0 to 65535 (default 30000)")
        ->check(CLI::Range(0, 65535).description(""));
    tools::AddDatabaseOptions(*next, db);

    auto* exists = app.add_subcommand("exists", "Print yes and exit 0 when the series exists, "
                                                "else print no and exit 3");
    exists->add_option("SERIES", series, "Series name or member name")->required();
    exists->add_option("--hotel", hotel, hotelHelp);
    tools::AddDatabaseOptions(*exists, db);

    auto* create = app.add_subcommand("create", "Create a series for all departments");
    create->add_option("SERIES", series, "Series name or member name")->required();
    create->add_option("--start", start,
                       "The series' last number, 0 to 2147483646 (default 1); the first number "
                       "drawn is one more");
    create->add_option("--hotel", hotel, hotelHelp);
    tools::AddDatabaseOptions(*create, db);

    auto* list = app.add_subcommand("list", "Print every series with its last number");
    tools::AddDatabaseOptions(*list, db);

    if (const auto status = tools::ParseCommandLine(app, argc, argv))
        return *status;

    tools::TWorkFolder work("tesvora-identity");
    // The units run to the end of main and shut down in order then: the
    // module's shared procedure before the pool that holds its connection.
    const tesvora::TUnitLifetime units;
    try {
        tools::UseDatabase(db, work.Path(),
                           next->parsed() || create->parsed() ? tools::TDatabaseAccess::ReadWrite
                                                              : tools::TDatabaseAccess::ReadOnly);
        if (list->parsed()) {
            tools::ListCommand(std::cout);
            return 0;
        }
        const tesvora::TIdentityType type = tools::SeriesByName(series);
        if (next->parsed())
            tools::NextCommand(std::cout, type, count, hotel, autoCreate, lockTimeOut);
        else if (create->parsed())
            tools::CreateCommand(std::cout, type, hotel, start);
        else if (!tools::ExistsCommand(std::cout, type, hotel))
            return kNoSuchSeries;
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tesvora-identity: " << tools::ToolErrorText(e) << "\n";
        return 1;
    }
}
