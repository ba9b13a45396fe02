/*
 * Starts child processes with posix_spawnp, optionally sending their stdout and stderr into one
 * pipe, and ChildProcess lets callers wait, read output and get the exit code. Impl holds the pid,
 * the pipe's read end and the reaped status. Only Poll calls waitpid, and once it records the end,
 * later calls return at once. Also finds programs on PATH, names xdg-open as a document's opener
 * and prints through lp.
 */
#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/UserInterface.h"
#include "platform/Utf8.h"

extern char** environ;

namespace tesvora::platform {

struct ChildProcess::Impl {
    pid_t Pid = -1;
    int Output = -1;
    bool Ended = false;
    int Status = 0;

    ~Impl() {
        if (Output >= 0)
            ::close(Output);
    }

    // EINTR retries the wait. ECHILD means the child was already reaped elsewhere; it then counts
    // as ended with status 0.
    bool Poll(bool block) {
        if (Ended)
            return true;
        int status = 0;
        pid_t r;
        do
            r = ::waitpid(Pid, &status, block ? 0 : WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == Pid || (r < 0 && errno == ECHILD)) {
            Ended = true;
            Status = r == Pid ? status : 0;
        }
        return Ended;
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : FImpl(std::move(impl)) {}

ChildProcess::~ChildProcess() = default;

// Polls every 10 ms until the child ends or the budget runs out. For example, 25 ms sleeps 10, 10
// and then 5, and returns false if the child still runs. Forever blocks in waitpid instead.
bool ChildProcess::Wait(unsigned milliseconds) {
    if (milliseconds == Forever)
        return FImpl->Poll(true);
    unsigned waited = 0;
    while (!FImpl->Poll(false)) {
        if (waited >= milliseconds)
            return false;
        unsigned step = std::min(10u, milliseconds - waited);
        SleepMilliseconds(step);
        waited += step;
    }
    return true;
}

// Returns only after the child ends, handling pending messages between 50 ms waits.
ChildProcess::WaitOutcome ChildProcess::WaitProcessingMessages() {
    while (!Wait(50))
        ProcessMessages();
    return WaitOutcome::Ended;
}

// A normal exit gives its status; death by a signal gives 128 plus the signal number, so signal 9
// gives 137.
uint32_t ChildProcess::ExitCode() const {
    if (!FImpl->Ended)
        return 259; // still running, as Windows reports it
    int s = FImpl->Status;
    if (WIFEXITED(s))
        return static_cast<uint32_t>(WEXITSTATUS(s));
    if (WIFSIGNALED(s))
        return 128u + static_cast<uint32_t>(WTERMSIG(s));
    return 0;
}

// Blocks until the child writes or closes the pipe; 0 means end of output, an error, or no
// capture.
size_t ChildProcess::ReadOutput(char* buffer, size_t size) {
    if (FImpl->Output < 0)
        return 0;
    for (;;) {
        ssize_t n = ::read(FImpl->Output, buffer, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            return 0;
    }
}

uint32_t ChildProcess::ProcessId() const {
    return static_cast<uint32_t>(FImpl->Pid);
}

namespace {

class TFileActions {
public:
    TFileActions() { posix_spawn_file_actions_init(&FActions); }
    ~TFileActions() { posix_spawn_file_actions_destroy(&FActions); }
    TFileActions(const TFileActions&) = delete;
    TFileActions& operator=(const TFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

// The UTF-8 strings stay alive in utf8 while argv points into them. posix_spawnp searches PATH for
// argv[0], and the child inherits this environment.
StartResult Spawn(const std::vector<std::u16string>& arguments, const StartOptions& options) {
    StartResult result;
    if (arguments.empty() || arguments[0].empty()) {
        result.ErrorCode = ENOENT;
        return result;
    }
    std::vector<std::string> utf8;
    utf8.reserve(arguments.size());
    for (const auto& a : arguments)
        utf8.push_back(ToUtf8(a));
    std::vector<char*> argv;
    for (auto& a : utf8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    auto impl = std::make_unique<ChildProcess::Impl>();
    TFileActions actions;
    // Both ends are close-on-exec, so the child keeps only the stdout and stderr copies that dup2
    // makes.
    int pipeEnds[2] = {-1, -1};
    if (options.CaptureOutput) {
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            result.ErrorCode = static_cast<uint32_t>(errno);
            return result;
        }
        posix_spawn_file_actions_adddup2(actions.Get(), pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(actions.Get(), pipeEnds[1], STDERR_FILENO);
    }
    pid_t pid = -1;
    int error = ::posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ);
    // The parent closes its write end so that reads see end of output once the child's copies
    // close.
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    if (error != 0) {
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
        result.ErrorCode = static_cast<uint32_t>(error);
        return result;
    }
    impl->Pid = pid;
    impl->Output = pipeEnds[0];
    result.Child = std::make_unique<ChildProcess>(std::move(impl));
    return result;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Splits PATH at ':' and treats an empty entry as the current folder, so "/a::/b" tries /a, . and
// /b. With PATH unset, a fixed default list is searched.
std::optional<std::string> FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= also tries a trailing empty entry after a final ':'.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

StartResult StartCommandLine(std::u16string_view commandLine, const StartOptions& options) {
    return Spawn(CommandLineArguments(commandLine), options);
}

// The whole command goes to /bin/sh -c, so the shell does the splitting and expansion.
StartResult StartInterpreterCommand(std::u16string_view command, const StartOptions& options) {
    return Spawn({u"/bin/sh", u"-c", std::u16string(command)}, options);
}

// Any non-empty document gets xdg-open's path; the document itself is not examined.
std::optional<std::u16string> AssociatedProgram(std::u16string_view document) {
    if (document.empty())
        return std::nullopt;
    std::optional<std::string> opener = FindInPath("xdg-open");
    if (!opener)
        return std::nullopt;
    return FromUtf8(*opener);
}

bool PrintDocumentTo(std::u16string_view document, std::u16string_view printer) {
    std::vector<std::u16string> args = {u"lp"};
    if (!printer.empty()) {
        args.push_back(u"-d");
        args.emplace_back(printer);
    }
    args.push_back(u"--"); // a document name that starts with "-" stays a name
    args.emplace_back(document);
    // Waits without limit and succeeds only when lp exits with 0.
    StartResult started = Spawn(args, StartOptions{ShowHidden, false, false});
    return started.Child && started.Child->Wait(ChildProcess::Forever) &&
           started.Child->ExitCode() == 0;
}

} // namespace tesvora::platform
