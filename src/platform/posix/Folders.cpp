/*
 * Converts between backslash framework paths and native slash paths through UTF-8, and reports the
 * executable, module, current, program and temporary folders.
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <system_error>
#include <unistd.h>

#include "platform/Utf8.h"

namespace tesvora::platform {

// Only separators change: "a\b" becomes a/b, and "C:\x" becomes the relative path C:/x.
std::filesystem::path NativePath(std::u16string_view windowsPath) {
    std::string utf8 = ToUtf8(windowsPath);
    for (char& c : utf8)
        if (c == '\\')
            c = '/';
    return std::filesystem::path(utf8);
}

std::u16string FrameworkPath(const std::filesystem::path& path) {
    std::u16string text = FromUtf8(path.string());
    for (char16_t& c : text)
        if (c == u'/')
            c = u'\\';
    return text;
}

std::u16string CurrentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::u16string() : FrameworkPath(p);
}

bool SetCurrentFolder(std::u16string_view folder) {
    std::error_code ec;
    std::filesystem::current_path(NativePath(folder), ec);
    return !ec;
}

std::u16string ExecutablePath() {
    std::error_code ec;
    // /proc/self/exe links to the running executable; the result is empty when the link cannot be
    // read.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::u16string() : FrameworkPath(p);
}

std::u16string ModulePath() {
    Dl_info info{};
    // dladdr on this function's own address finds the shared object that holds this code. If that
    // lookup fails, the executable's path is used instead.
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        auto p = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec)
            return FrameworkPath(p);
    }
    return ExecutablePath();
}

std::u16string ProgramFilesFolder() {
    return u"\\opt";
}

std::u16string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return FrameworkPath(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

} // namespace tesvora::platform
