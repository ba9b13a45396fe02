// --version for every command-line tool, in one form: "<tool> <version>" on
// standard output and exit status 0, whatever else the command line holds.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "product/Version.h"

namespace tesvora::tools {

// "tesvora-export 1.0.0".
[[nodiscard]] inline std::string ToolVersionText(const std::string& tool) {
    return tool + " " TESVORA_VERSION_TEXT;
}

// Adds --version to the tool's command line (before its parse) and names the
// tool, so that its --help shows the same usage line however it was started.
inline void AddVersionFlag(CLI::App& app, const std::string& tool) {
    app.name(tool);
    app.set_version_flag("--version", ToolVersionText(tool), "Print the version and exit");
}

} // namespace tesvora::tools
