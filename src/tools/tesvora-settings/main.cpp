// tesvora-settings: reads and writes hotel settings the way the hotel
// system's modules do (cached, resolved per hotel, written in a logged
// transaction), on the embedded hotel database or on SQL Server.
//
//   tesvora-settings get hsExportPathBookkeepingDay --database hotel.db
//   tesvora-settings set hsExportFlags true --user 1 --database hotel.db
//
// Exit code 0 on success, 1 with a message on standard error otherwise.
#include <CLI/CLI.hpp>

#include <iostream>
#include <unistd.h>

#include "SettingsCommands.h"
#include "tools/common/ToolVersion.h"
#include "util/UnitController.h"

namespace {

namespace fs = std::filesystem;

struct TDatabaseOptions {
    fs::path Database;
    fs::path UserFile;
};

void AddDatabaseOptions(CLI::App& command, TDatabaseOptions& options) {
    auto* database = command.add_option("--database", options.Database,
                                        "Embedded hotel database (made by tesvora-hoteldb)");
    auto* userFile = command.add_option("--user-file", options.UserFile,
                                        "User file of a SQL Server database (ODBC)");
    database->excludes(userFile);
}

// A private folder for the user file of an embedded database, removed at
// the end of the run.
class TWorkFolder {
public:
    TWorkFolder()
        : FPath(fs::temp_directory_path() / ("tesvora-settings-" + std::to_string(::getpid()))) {}
    ~TWorkFolder() {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    [[nodiscard]] const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

} // namespace

int main(int argc, char** argv) {
    namespace tools = tesvora::tools;
    CLI::App app{"Reads and writes hotel settings through the settings access"};
    tesvora::tools::AddVersionFlag(app, "tesvora-settings");
    app.require_subcommand(1);
    TDatabaseOptions db;
    std::string name, value, text;
    int32_t hotel = 0;
    int32_t user = 0;
    std::optional<std::string> page;

    auto* get = app.add_subcommand("get", "Print a setting's value as it resolves");
    get->add_option("NAME", name, "Member name, e.g. hsExportPathBookkeepingDay")->required();
    get->add_option("--hotel", hotel, "Customer number of the hotel (default: all hotels)");
    AddDatabaseOptions(*get, db);

    auto* set = app.add_subcommand("set", "Write a setting's value (logged under --user)");
    set->add_option("NAME", name, "Member name")->required();
    set->add_option("VALUE", value, "New value, of the setting's kind")->required();
    set->add_option("--hotel", hotel, "Customer number of the hotel (default: all hotels)");
    set->add_option("--user", user, "Id number of the user the change is logged under");
    AddDatabaseOptions(*set, db);

    auto* list = app.add_subcommand("list", "Print every setting with its kind and value");
    list->add_option("--page", page, "Only the settings of this setup page (its caption)");
    AddDatabaseOptions(*list, db);

    auto* search = app.add_subcommand("search", "Find settings by key, label or text");
    search->add_option("TEXT", text, "Text to look for (case ignored)")->required();
    AddDatabaseOptions(*search, db);

    CLI11_PARSE(app, argc, argv);

    TWorkFolder work;
    try {
        tesvora::EnsureUnitsStarted();
        if (!db.Database.empty())
            tools::UseEmbeddedDatabase(db.Database, work.Path());
        else if (!db.UserFile.empty())
            tools::UseUserFile(db.UserFile);
        if (get->parsed())
            tools::GetCommand(std::cout, name, hotel);
        else if (set->parsed())
            tools::SetCommand(std::cout, name, value, hotel, user);
        else if (list->parsed())
            tools::ListCommand(std::cout, page);
        else
            tools::SearchCommand(std::cout, text);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tesvora-settings: " << e.what() << "\n";
        return 1;
    }
}
