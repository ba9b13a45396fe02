// Child processes: starting, waiting, capturing output, the command
// interpreter, document associations and printing.
//
// Windows: CreateProcessW with the command line as given, an inheritable
// anonymous pipe for captured output, WaitForSingleObject and
// MsgWaitForMultipleObjects, FindExecutableW, ShellExecuteW "printto".
// POSIX: a command line is split into arguments by the Windows rules
// (CommandLineArguments) and its first argument is run directly, found
// through PATH, with posix_spawnp; no shell ever sees it. Only
// StartInterpreterCommand runs the command interpreter (/bin/sh -c), because
// that is what it is asked for. Window states and consoles have no POSIX
// meaning and are ignored there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesvora::platform {

// Window states (nCmdShow) the framework uses.
inline constexpr int ShowHidden = 0;
inline constexpr int ShowNormal = 1;

struct StartOptions {
    int ShowWindow = ShowNormal;
    // A console of its own (Windows).
    bool NewConsole = true;
    // Standard output and error into one pipe, read with ReadOutput; the
    // child keeps the caller's standard input.
    bool CaptureOutput = false;
};

class ChildProcess {
public:
    struct Impl;
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    // Releases the handles; the child runs on.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits up to the given time (Forever for no limit); true once it ended.
    static constexpr unsigned Forever = 0xFFFFFFFFu;
    bool Wait(unsigned milliseconds);

    enum class WaitOutcome { Ended, QuitRequested };
    // Waits for the end while dispatching the calling thread's window
    // messages. A quit message stops the wait (QuitRequested) and is posted
    // again, so that the host's own message loop still sees it. POSIX has
    // no message queue: it waits, running ProcessMessages between short
    // steps.
    WaitOutcome WaitProcessingMessages();

    // Valid once Wait answered true. POSIX: 128 + the signal number for a
    // child ended by a signal.
    [[nodiscard]] uint32_t ExitCode() const;
    // Captured output: up to size bytes; 0 once the child and everything it
    // started have closed the pipe.
    size_t ReadOutput(char* buffer, size_t size);
    [[nodiscard]] uint32_t ProcessId() const;

private:
    std::unique_ptr<Impl> FImpl;
};

struct StartResult {
    std::unique_ptr<ChildProcess> Child; // nullptr when it could not start
    uint32_t ErrorCode = 0;              // the system's error code then
};

[[nodiscard]] StartResult StartCommandLine(std::u16string_view commandLine,
                                           const StartOptions& options);
// Windows: %COMSPEC% (cmd.exe when unset) + " /C " + command.
// POSIX: /bin/sh -c command.
[[nodiscard]] StartResult StartInterpreterCommand(std::u16string_view command,
                                                  const StartOptions& options);

// The arguments of a command line by the Windows rules: blanks separate,
// double quotes group, 2n backslashes before a quote are n backslashes and
// the quote groups, 2n+1 are n backslashes and a literal quote; the first
// argument (the program) is taken as it stands up to its closing quote or
// first blank.
[[nodiscard]] std::vector<std::u16string> CommandLineArguments(std::u16string_view commandLine);
// One argument quoted so that CommandLineArguments gives it back unchanged.
[[nodiscard]] std::u16string QuoteArgument(std::u16string_view argument);

// The program the system opens a document with; nothing when none.
// POSIX: "xdg-open" when it is installed, for every document.
[[nodiscard]] std::optional<std::u16string> AssociatedProgram(std::u16string_view document);

// Hands a document to a printer. Windows: the shell's "printto" verb with the
// printer's device, driver and port (each in double quotes), hidden.
// POSIX: "lp -d <printer> <document>". True when the request was accepted.
bool PrintDocumentTo(std::u16string_view document, std::u16string_view printer);

} // namespace tesvora::platform
