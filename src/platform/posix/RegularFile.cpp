#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/SystemError.h"

namespace tesvora::platform {

namespace {

std::u16string ErrorText(int error) {
    return SystemErrorText(static_cast<uint32_t>(error));
}

// Without O_NONBLOCK a FIFO without a reader would hold the call for good
// (with it the open fails with ENXIO); on a regular file the flag changes
// nothing, so it stays. O_TRUNC is never asked for here: a file that turns
// out not to be regular is left as it was.
int OpenForWriting(const std::filesystem::path& path, int flags) {
    const int mode = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), mode, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::u16string OpenErrorText(int error) {
    return error == ENXIO ? std::u16string(TRegularFile::NotRegularText) : ErrorText(error);
}

// Empty when fd is a regular file; closes fd otherwise.
std::u16string RequireRegular(int fd, struct stat& info) {
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return ErrorText(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::u16string(TRegularFile::NotRegularText);
    }
    return {};
}

std::u16string WriteAll(int fd, const char* data, size_t size, size_t& written) {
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

std::u16string CloseDescriptor(int fd) {
    // close() is not retried after EINTR: the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR)
        return ErrorText(errno);
    return {};
}

// The hook's answer as a failure text; empty to go on with the step.
std::u16string HookRefusal(TFileStep step, const std::filesystem::path& path) {
    const int error = FileStepHookAnswer(step, path);
    return error == 0 ? std::u16string() : ErrorText(error);
}

std::u16string SyncDescriptor(int fd) {
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::u16string() : ErrorText(errno);
}

// Makes a rename in the folder last through a power loss. A file system
// that cannot sync a folder (EINVAL) keeps its names by other means.
std::u16string SyncFolder(const std::filesystem::path& folder) {
    if (std::u16string refused = HookRefusal(TFileStep::SyncFolder, folder); !refused.empty())
        return refused;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ErrorText(errno);
    std::u16string error = SyncDescriptor(fd);
    if (!error.empty() && errno == EINVAL)
        error.clear();
    ::close(fd);
    return error;
}

void RemovePartial(const std::filesystem::path& partial) {
    if (FileStepHookAnswer(TFileStep::Remove, partial) == 0)
        ::unlink(partial.c_str());
}

// Appends at the end of fd through a write at a position, which a FIFO, a
// socket or a terminal refuses with ESPIPE before taking a byte, while
// RWF_APPEND still puts the bytes at the end of a regular file. The answer
// is the number of bytes written, or -1 with errno set.
ssize_t AppendAtPosition(int fd, const char* data, size_t size) {
#ifdef RWF_APPEND
    iovec piece{const_cast<char*>(data), size};
    ssize_t n = -1;
    do {
        n = ::pwritev2(fd, &piece, 1, 0, RWF_APPEND);
    } while (n < 0 && errno == EINTR);
    return n;
#else
    (void)fd, (void)data, (void)size;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

} // namespace

std::u16string TRegularFile::OpenNative(const std::filesystem::path& path, bool append) {
    (void)Close();
    const int fd = OpenForWriting(path, append ? O_APPEND : 0);
    if (fd < 0)
        return OpenErrorText(errno);
    struct stat info {};
    if (std::u16string error = RequireRegular(fd, info); !error.empty())
        return error;
    if (!append && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return ErrorText(error);
    }
    FHandle = fd;
    return {};
}

// The path's own rights and links decide as they would for Open: a file
// there that this process may not write is refused, not replaced.
std::u16string TRegularFile::OpenNativeToReplace(const std::filesystem::path& path) {
    (void)Close();
    std::filesystem::path target = path;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        return ErrorText(errno);
    if (exists) {
        if (!S_ISREG(info.st_mode))
            return std::u16string(NotRegularText);
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return ErrorText(errno);
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* real = ::realpath(path.c_str(), nullptr)) {
                target = real;
                std::free(real);
            }
        }
    }
    const std::filesystem::path partial = PartialPath(target);
    // What a dead run left is replaced; O_EXCL and O_NOFOLLOW then make
    // sure the bytes go into a new file of this process and nowhere else.
    ::unlink(partial.c_str());
    int fd = -1;
    do {
        fd = ::open(partial.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ErrorText(errno);
    if (exists)
        (void)::fchmod(fd, info.st_mode & 07777);
    FHandle = fd;
    FPartial = partial;
    FTarget = target;
    return {};
}

std::u16string TRegularFile::Write(const char* data, size_t size, size_t& written) {
    written = 0;
    if (!IsOpen())
        return ErrorText(EBADF);
    if (std::u16string refused = HookRefusal(TFileStep::Write, FPartial); !refused.empty())
        return refused;
    return WriteAll(static_cast<int>(FHandle), data, size, written);
}

std::u16string TRegularFile::Sync() {
    if (!IsOpen())
        return ErrorText(EBADF);
    if (std::u16string refused = HookRefusal(TFileStep::Sync, FPartial); !refused.empty())
        return refused;
    return SyncDescriptor(static_cast<int>(FHandle));
}

std::u16string TRegularFile::Close() {
    if (!IsOpen())
        return {};
    if (!FTarget.empty())
        return Publish();
    const int fd = static_cast<int>(FHandle);
    FHandle = InvalidHandle;
    if (std::u16string refused = HookRefusal(TFileStep::Close, {}); !refused.empty()) {
        ::close(fd);
        return refused;
    }
    return CloseDescriptor(fd);
}

std::u16string TRegularFile::Discard() {
    if (!IsOpen() || FTarget.empty())
        return Close();
    const int fd = static_cast<int>(FHandle);
    FHandle = InvalidHandle;
    std::u16string error = HookRefusal(TFileStep::Close, FPartial);
    if (error.empty())
        error = CloseDescriptor(fd);
    else
        ::close(fd);
    RemovePartial(FPartial);
    ForgetReplace();
    return error;
}

std::u16string TRegularFile::Publish() {
    const int fd = static_cast<int>(FHandle);
    std::u16string error = Sync();
    FHandle = InvalidHandle;
    std::u16string closeError = HookRefusal(TFileStep::Close, FPartial);
    if (closeError.empty())
        closeError = CloseDescriptor(fd);
    else
        ::close(fd);
    if (error.empty())
        error = closeError;
    const std::filesystem::path partial = std::move(FPartial);
    const std::filesystem::path target = std::move(FTarget);
    ForgetReplace();
    if (!error.empty()) {
        RemovePartial(partial);
        return error;
    }
    error = HookRefusal(TFileStep::Rename, target);
    if (error.empty() && ::rename(partial.c_str(), target.c_str()) != 0)
        error = ErrorText(errno);
    if (!error.empty())
        return error + u"; the complete file stays as " + FrameworkPath(partial);
    return SyncFolder(target.parent_path());
}

// Three system calls, where opening and then asking what was opened takes
// four: the usual case, a regular file under its own name, is told apart by
// the write itself. A name that is a symbolic link (which could lead to a
// device) is refused by O_NOFOLLOW and taken the careful way; a FIFO, a
// socket or a terminal refuses the positional write before taking a byte,
// and only then is the file asked what it is. A device node put in the
// folder under the name itself is written to like a file.
std::u16string AppendToRegularFile(const std::filesystem::path& path, std::string_view bytes,
                                   bool& opened) {
    opened = false;
    const int fd = OpenForWriting(path, O_APPEND | O_NOFOLLOW);
    if (fd < 0) {
        // The careful way: follow the link, and know what it leads to
        // before anything is written.
        if (errno == ELOOP)
            return TRegularFile().AppendAndClose(path, bytes, opened);
        return OpenErrorText(errno);
    }
    size_t written = 0;
    const ssize_t n = AppendAtPosition(fd, bytes.data(), bytes.size());
    if (n < 0 && errno != ESPIPE && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        const int error = errno;
        opened = true;
        ::close(fd);
        return ErrorText(error);
    }
    if (n < 0) {
        // Refused for what the file is (or by an older system): ask.
        struct stat info {};
        if (std::u16string error = RequireRegular(fd, info); !error.empty())
            return error;
    } else {
        written = static_cast<size_t>(n);
    }
    opened = true;
    std::u16string error = WriteAll(fd, bytes.data(), bytes.size(), written);
    std::u16string closeError = CloseDescriptor(fd);
    return error.empty() ? closeError : error;
}

} // namespace tesvora::platform
