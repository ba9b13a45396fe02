// tesvora-export: runs an export the way the hotel system drives the
// library, from an export-run file, and reports what it wrote.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>

#include "ExportRun.h"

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
    CLI11_PARSE(app, argc, argv);
    if (!outFolder.empty())
        options.OutFolder = outFolder;
    if (!workFolder.empty())
        options.WorkFolder = workFolder;

    try {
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
