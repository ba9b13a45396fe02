/*
 * Maps file operations onto POSIX calls and std::filesystem: deleting, optionally into the
 * freedesktop.org trash, renaming and moving without overwriting, copying that keeps the source's
 * modification time, temporary files, folder lookup by number, and lock and readability checks.
 * Paths arrive in UTF-16 with backslashes and pass through NativePath; folder results go back
 * through FrameworkPath. Most failures surface as false, an empty string or nullopt.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/SystemError.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace tesvora::platform {

namespace {

// Closes the descriptor on scope exit but leaves a negative one, as from a failed open, alone;
// copying is deleted so nothing is closed twice.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// An unset variable reads as empty, the same as one set to empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Home() {
    return Env("HOME");
}

// The variable is used only when it holds an absolute path; otherwise the result is home plus
// belowHome. For example, with XDG_CONFIG_HOME unset and HOME set to /home/u, the result is
// /home/u/.config. It is empty when HOME is unset too.
std::string XdgOr(const char* variable, const char* belowHome) {
    std::string value = Env(variable);
    if (!value.empty() && value[0] == '/')
        return value;
    std::string home = Home();
    return home.empty() ? std::string() : home + "/" + belowHome;
}

// Each byte outside letters, digits and / - _ . ~ becomes "%" plus two uppercase hex digits, so a
// space gives %20 and each byte of a multibyte UTF-8 character is encoded separately.
std::string UrlEncodePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Loops because write may take fewer bytes than asked; EINTR retries, while an error or a
// zero-byte write gives false.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Moves the item into the freedesktop.org trash with its restore record.
bool MoveToTrash(const fs::path& item) {
    // Without an XDG data folder or HOME there is no trash to move into.
    std::string trash = XdgOr("XDG_DATA_HOME", ".local/share");
    if (trash.empty())
        return false;
    fs::path files = fs::path(trash) / "Trash" / "files";
    fs::path info = fs::path(trash) / "Trash" / "info";
    std::error_code ec;
    fs::create_directories(files, ec);
    fs::create_directories(info, ec);
    if (!fs::is_directory(files) || !fs::is_directory(info))
        return false;

    std::string base = item.filename().string();
    // Candidate names are base, then base.2, base.3 and so on up to 9999.
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        fs::path record = info / (name + ".trashinfo");
        // O_EXCL claims the .trashinfo name atomically, so two movers never share a record; EEXIST
        // only means the name is taken.
        TFd fd(::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // A free record name may still be in use under files; symlink_status also sees dangling
        // links, and the claimed record is dropped before the next name is tried.
        if (fs::exists(fs::symlink_status(files / name))) {
            fs::remove(record, ec);
            continue;
        }
        char date[32];
        time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
        std::string text =
            "[Trash Info]\nPath=" + UrlEncodePath(item.string()) + "\nDeletionDate=" + date + "\n";
        if (!WriteAll(fd.Get(), text)) {
            fs::remove(record, ec);
            return false;
        }
        // The record is complete before the item moves, so a trashed item is never left without
        // its record.
        fs::rename(item, files / name, ec);
        if (ec == std::errc::cross_device_link) {
            // Another file system: copy into the trash, then delete here.
            ec.clear();
            fs::copy(item, files / name,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            // The source is removed only after a full copy; if either step fails, the copy in the
            // trash is removed so the item is not doubled.
            if (!ec)
                fs::remove_all(item, ec);
            if (ec)
                fs::remove_all(files / name);
        }
        // Any remaining error also removes the claimed record, so no entry is left pointing at an
        // item that stayed in place.
        if (ec) {
            fs::remove(record);
            return false;
        }
        return true;
    }
    return false;
}

} // namespace

// symlink_status lets a dangling link count as existing, so it can be deleted. The path is made
// absolute so the trash record does not depend on the current folder. Without undo, remove_all
// deletes folders recursively.
bool ShellDelete(std::u16string_view path, bool allowUndo) {
    fs::path item = NativePath(path);
    std::error_code ec;
    if (path.empty() || !fs::exists(fs::symlink_status(item, ec)))
        return false;
    item = fs::absolute(item, ec);
    if (allowUndo)
        return MoveToTrash(item);
    fs::remove_all(item, ec);
    return !ec;
}

bool ShellRename(std::u16string_view from, std::u16string_view to) {
    std::error_code ec;
    fs::path source = fs::absolute(NativePath(from), ec);
    fs::path target = fs::absolute(NativePath(to), ec);
    if (from.empty() || to.empty() || !fs::exists(fs::symlink_status(source, ec)))
        return false;
    // RENAME_NOREPLACE fails instead of overwriting an existing target, all in one atomic step.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag or the call is unsupported; any other error, such as EEXIST,
    // is a real failure.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without no-replace renames.
    if (fs::exists(fs::symlink_status(target, ec)))
        return false;
    return ::rename(source.c_str(), target.c_str()) == 0;
}

// Desktop and documents are looked up under HOME, three numbers use XDG folders with their usual
// defaults, and the others give /var/lib, the program folder or HOME itself. An unknown number or
// an unset HOME gives an empty string.
std::u16string SpecialFolder(int csidl) {
    std::string path;
    switch (csidl) {
    case 0x00:
        path = Home().empty() ? "" : Home() + "/Desktop";
        break;
    case 0x05:
        path = Home().empty() ? "" : Home() + "/Documents";
        break;
    case 0x1A:
        path = XdgOr("XDG_CONFIG_HOME", ".config");
        break;
    case 0x1C:
        path = XdgOr("XDG_DATA_HOME", ".local/share");
        break;
    case 0x20:
        path = XdgOr("XDG_CACHE_HOME", ".cache");
        break;
    case 0x23:
        path = "/var/lib";
        break;
    case 0x26:
        return ProgramFilesFolder();
    case 0x28:
        path = Home();
        break;
    default:
        break;
    }
    return path.empty() ? std::u16string() : FrameworkPath(path);
}

TempFileResult CreateTempFile(std::u16string_view folder, std::u16string_view prefix) {
    TempFileResult result;
    // mkstemps replaces the six X's and keeps the 4-character ".tmp" suffix, so prefix "ab" in /t
    // gives a name like /t/abQ3xZ9k.tmp. The file is created empty and its descriptor closed, and
    // only the name is returned.
    std::string pattern = (NativePath(folder) / (ToUtf8(prefix) + "XXXXXX.tmp")).string();
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        result.Error = SystemErrorText(LastSystemError());
        return result;
    }
    ::close(fd);
    result.Ok = true;
    result.Name = FrameworkPath(pattern);
    return result;
}

std::vector<char16_t> FixedDriveLetters() {
    return {};
}

// The time comes from fstat on the file the path finally leads to, converted to local fields with
// milliseconds set to 0.
std::optional<LocalTime> FileModifiedTime(std::u16string_view path) {
    TFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
        return std::nullopt;
    tm local{};
    localtime_r(&st.st_mtime, &local);
    return LocalTime{local.tm_year + 1900,
                     local.tm_mon + 1,
                     local.tm_mday,
                     local.tm_hour,
                     local.tm_min,
                     local.tm_sec,
                     0};
}

// A file counts as locked when it cannot be opened for reading and writing, when an exclusive
// flock is refused, or when F_GETLK reports a conflicting fcntl record lock. The test flock is
// released before returning.
bool FileLockedByOthers(std::u16string_view path) {
    TFd fd(::open(NativePath(path).c_str(), O_RDWR | O_CLOEXEC));
    if (fd.Get() < 0)
        return true;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return true;
    // l_start and l_len stay 0, so the query covers the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool recordLocked = ::fcntl(fd.Get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::flock(fd.Get(), LOCK_UN);
    return recordLocked;
}

bool CanOpenForReading(std::u16string_view path) {
    TFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    return fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Only regular files are copied; failIfExists chooses between refusing an existing target and
// overwriting it.
bool CopyFileTo(std::u16string_view source, std::u16string_view target, bool failIfExists) {
    std::error_code ec;
    fs::path from = NativePath(source), to = NativePath(target);
    if (!fs::is_regular_file(from, ec))
        return false;
    fs::copy_file(from, to,
                  failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    // Like the system's copy: the copy keeps the source's modification time.
    fs::last_write_time(to, fs::last_write_time(from, ec), ec);
    return true;
}

// An atomic no-replace rename is tried first, then a plain rename where that is unsupported, and
// across volumes (EXDEV) a copy plus delete for regular files. An existing target makes each path
// fail.
bool MoveFileTo(std::u16string_view source, std::u16string_view target) {
    std::error_code ec;
    fs::path from = NativePath(source), to = NativePath(target);
    if (!fs::exists(fs::symlink_status(from, ec)))
        return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        if (fs::exists(fs::symlink_status(to, ec)))
            return false;
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    if (error != EXDEV || !fs::is_regular_file(from, ec))
        return false;
    // Another volume: copy, then delete the source.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
        return false;
    fs::last_write_time(to, fs::last_write_time(from, ec), ec);
    // If the source cannot be removed, the copy is deleted so one file remains, not two.
    if (!fs::remove(from, ec)) {
        fs::remove(to, ec);
        return false;
    }
    return true;
}

bool ClearAttributes(std::u16string_view path) {
    std::error_code ec;
    // Only the owner write bit is added, which makes a read-only file writable; the other bits
    // stay as they are.
    fs::permissions(NativePath(path), fs::perms::owner_write, fs::perm_options::add, ec);
    return !ec;
}

bool RemoveFile(std::u16string_view path) {
    return ::unlink(NativePath(path).c_str()) == 0;
}

bool IsPosixAbsolutePath(std::u16string_view path) {
    return !path.empty() && path[0] == u'/';
}

bool BrowseForFolder(std::u16string_view, std::u16string&) {
    return false;
}

} // namespace tesvora::platform
