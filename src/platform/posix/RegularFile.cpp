#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/SystemError.h"

namespace tesvora::platform {

namespace {
std::u16string ErrorText(int error) {
    return SystemErrorText(static_cast<uint32_t>(error));
}
} // namespace

TRegularFile::~TRegularFile() {
    (void)Close();
}

std::u16string TRegularFile::Open(std::u16string_view path, bool append) {
    return OpenNative(NativePath(path), append);
}

std::u16string TRegularFile::OpenNative(const std::filesystem::path& path, bool append) {
    (void)Close();
    // Without O_NONBLOCK a FIFO without a reader would hold the call for
    // good; on a regular file the flag changes nothing, so it stays. Without
    // O_TRUNC here a file that turns out not to be regular is left as it
    // was: emptying follows once the file is known to be one.
    const int mode =
        O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), mode, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENXIO ? std::u16string(NotRegularText) : ErrorText(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return ErrorText(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::u16string(NotRegularText);
    }
    if (!append && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return ErrorText(error);
    }
    FHandle = fd;
    return {};
}

std::u16string TRegularFile::Write(const char* data, size_t size, size_t& written) {
    written = 0;
    if (!IsOpen())
        return ErrorText(EBADF);
    const int fd = static_cast<int>(FHandle);
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrorText(errno);
        }
        if (n == 0)
            return ErrorText(ENOSPC);
        written += static_cast<size_t>(n);
    }
    return {};
}

std::u16string TRegularFile::Close() {
    if (!IsOpen())
        return {};
    const int fd = static_cast<int>(FHandle);
    FHandle = InvalidHandle;
    // close() is not retried after EINTR: the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR)
        return ErrorText(errno);
    return {};
}

} // namespace tesvora::platform
