// tesvora-settings: reads and writes hotel settings the way the hotel
// system's modules do (cached, resolved per hotel, written in a logged
// transaction), on the embedded hotel database or on SQL Server.
//
//   tesvora-settings get hsExportPathBookkeepingDay --database hotel.db
//   tesvora-settings set hsExportFlags true --user 1 --database hotel.db
//   tesvora-settings serve --user 1 --database hotel.db   (the setup browser)
//
// Exit code 0 on success, 2 for a command line it cannot run with, 1 with a
// message on standard error otherwise.
#include <CLI/CLI.hpp>

#include <iostream>

#include "BrowserServer.h"
#include "SettingsCommands.h"
#include "tools/common/ToolCommandLine.h"
#include "tools/common/ToolDatabase.h"
#include "tools/common/ToolVersion.h"
#include "util/UnitController.h"

int main(int argc, char** argv) {
    namespace tools = tesvora::tools;
    CLI::App app{"Reads and writes hotel settings through the settings access"};
    tesvora::tools::AddVersionFlag(app, "tesvora-settings");
    app.require_subcommand(1);
    tools::TDatabaseOptions db;
    std::string name, value, text;
    int32_t hotel = 0;
    int32_t user = 0;
    std::optional<std::string> page;

    auto* get = app.add_subcommand("get", "Print a setting's value as it resolves");
    get->add_option("NAME", name, "Member name, e.g. hsExportPathBookkeepingDay")->required();
    get->add_option("--hotel", hotel, "Customer number of the hotel (default: all hotels)");
    tools::AddDatabaseOptions(*get, db);

    auto* set = app.add_subcommand("set", "Write a setting's value (logged under --user)");
    set->add_option("NAME", name, "Member name")->required();
    set->add_option("VALUE", value, "New value, of the setting's kind")->required();
    set->add_option("--hotel", hotel, "Customer number of the hotel (default: all hotels)");
    set->add_option("--user", user,
                    "Id number of the user the change is logged under (needed to write)");
    tools::AddDatabaseOptions(*set, db);

    auto* list = app.add_subcommand("list", "Print every setting with its kind and value");
    list->add_option("--page", page, "Only the settings of this setup page (its caption)");
    tools::AddDatabaseOptions(*list, db);

    auto* search = app.add_subcommand("search", "Find settings by key, label or text");
    search->add_option("TEXT", text, "Text to look for (case ignored)")->required();
    tools::AddDatabaseOptions(*search, db);

    tools::TBrowserOptions browser;
    auto* serve = app.add_subcommand("serve", "Serve the setup browser as a local web page");
    serve->add_option("--port", browser.Port, "Port to listen on (default: one the system picks)")
        ->check(CLI::Range(0, 65535));
    serve->add_option("--bind", browser.Bind,
                      "Address to listen on (default 127.0.0.1; others are warned about)");
    serve->add_option("--user", browser.User, "Id number of the user changes are logged under");
    serve->add_flag("--read-only", browser.ReadOnly, "Show the settings; change nothing");
    tools::AddDatabaseOptions(*serve, db);

    if (const auto status = tools::ParseCommandLine(app, argc, argv))
        return *status;

    tools::TWorkFolder work("tesvora-settings");
    // The units run to the end of main and shut down in order then: the
    // pool closes its connections, so the database file alone holds every
    // change when the program ends.
    const tesvora::TUnitLifetime units;
    try {
        // set writes, and so does serve unless it only shows the settings.
        const bool writes = set->parsed() || (serve->parsed() && !browser.ReadOnly);
        tools::UseDatabase(db, work.Path(),
                           writes ? tools::TDatabaseAccess::ReadWrite
                                  : tools::TDatabaseAccess::ReadOnly);
        if (get->parsed())
            tools::GetCommand(std::cout, name, hotel);
        else if (set->parsed())
            tools::SetCommand(std::cout, name, value, hotel, user);
        else if (list->parsed())
            tools::ListCommand(std::cout, page);
        else if (serve->parsed())
            return tools::ServeBrowser(browser, std::cout, std::cerr);
        else
            tools::SearchCommand(std::cout, text);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tesvora-settings: " << tools::ToolErrorText(e) << "\n";
        return 1;
    }
}
