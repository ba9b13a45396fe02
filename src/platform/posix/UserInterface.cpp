#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "platform/Utf8.h"

namespace tesvora::platform {

namespace {

// Writes to standard error so that a closed pipe there is an error, not the
// end of the host: SIGPIPE is blocked in this thread for the write, a
// SIGPIPE that the write raised is taken back before the old mask returns,
// and the host's disposition of the signal is never touched. A SIGPIPE that
// was pending already stays pending for the host.
void WriteToStandardError(const std::string& text) {
    sigset_t pipeOnly, previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous) != 0)
        return; // without the mask a write could end the process
    sigset_t pending;
    sigemptyset(&pending);
    const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;

    bool brokenPipe = false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            brokenPipe = n < 0 && errno == EPIPE;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (brokenPipe && !pendingBefore) {
        const timespec now{0, 0};
        int taken = 0;
        do {
            taken = sigtimedwait(&pipeOnly, nullptr, &now);
        } while (taken < 0 && errno == EINTR);
    }
    (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

void SystemMessageBox(std::u16string_view text, std::u16string_view caption) {
    const int savedErrno = errno;
    std::string line = caption.empty() ? ToUtf8(text) : ToUtf8(caption) + ": " + ToUtf8(text);
    line += '\n';
    WriteToStandardError(line);
    errno = savedErrno;
}

void SystemProcessMessages() {}

} // namespace tesvora::platform
