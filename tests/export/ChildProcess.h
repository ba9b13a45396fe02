// Runs part of a test in a child process: for limits that stay with a
// process (file size, open files, user), signals that would end it, and
// steps after which nothing starts again (the units' shut-down).
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tesvora::testing {

struct TChildResult {
    int Status = 0;     // as waitpid gives it
    std::string Report; // what the body answered
    [[nodiscard]] bool ExitedNormally() const {
        return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }
    [[nodiscard]] std::string How() const {
        if (WIFEXITED(Status))
            return "exit " + std::to_string(WEXITSTATUS(Status));
        if (WIFSIGNALED(Status))
            return "signal " + std::to_string(WTERMSIG(Status));
        return "status " + std::to_string(Status);
    }
};

// Forks; the child runs body and ends with _exit(0) (no exit handlers), its
// answer carried back through a pipe. An exception in the child becomes its
// answer.
inline TChildResult RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        } catch (...) {
            report = "exception";
        }
        size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    TChildResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.Report.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &result.Status, 0);
    return result;
}

} // namespace tesvora::testing
