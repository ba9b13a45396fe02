// How every command-line tool reads its command line and which exit status
// a command line it cannot run with gets: one status for usage errors (an
// unknown option, a missing or malformed value), distinct from a run that
// failed (1), so that scripts can tell a typing error from a bad night.
//
//   if (const auto status = tools::ParseCommandLine(app, argc, argv))
//       return *status;
#pragma once

#include <CLI/CLI.hpp>

#include <exception>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace tesvora::tools {

// The exit status of a command line the tool cannot run with.
inline constexpr int kUsageError = 2;
// The exit status of a run that failed.
inline constexpr int kRunFailed = 1;

// Parses the command line. Returns the status to end with when the run ends
// here: 0 after --help or --version (printed on standard output),
// kUsageError after a usage error (the message and a pointer to --help on
// standard error); nothing when the tool is to run.
[[nodiscard]] inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kUsageError;
    }
}

// The message of an error as the user reads it: each of the framework's
// lines (separated by CR) on a line of its own, without the class and
// method names the framework puts in front of a message for its
// developers, and without a "Last SQL:" line that names no statement.
[[nodiscard]] inline std::string ToolErrorText(const std::exception& e) {
    static const std::regex developerPrefix(R"(^(T[A-Za-z0-9_]+\.[A-Za-z0-9_.]+( Exception)?: )+)");
    std::istringstream lines(e.what());
    std::string line, text;
    while (std::getline(lines, line, '\r')) {
        line = std::regex_replace(line, developerPrefix, "");
        if (line.empty() || line == "Last SQL:" || line == "Last SQL: ")
            continue;
        text += (text.empty() ? "" : "\n  ") + line;
    }
    return text.empty() ? std::string(e.what()) : text;
}

} // namespace tesvora::tools
