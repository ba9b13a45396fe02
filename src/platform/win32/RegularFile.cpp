#include "platform/RegularFile.h"

#include <windows.h>

#include "platform/SystemError.h"

namespace tesvora::platform {

namespace {
HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}
std::u16string LastErrorText() {
    return SystemErrorText(GetLastError());
}
} // namespace

std::u16string TRegularFile::OpenNative(const std::filesystem::path& path, bool append) {
    (void)Close();
    // OPEN_ALWAYS, not CREATE_ALWAYS: something that turns out not to be a
    // disk file (a pipe, a device) is left as it was. Appending asks for
    // append access only, so every write lands at the end.
    const DWORD access = append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
    HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastErrorText();
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return std::u16string(NotRegularText);
    }
    if (!append && !SetEndOfFile(handle)) {
        const std::u16string error = LastErrorText();
        CloseHandle(handle);
        return error;
    }
    FHandle = reinterpret_cast<intptr_t>(handle);
    return {};
}

std::u16string TRegularFile::Write(const char* data, size_t size, size_t& written) {
    written = 0;
    if (!IsOpen())
        return SystemErrorText(ERROR_INVALID_HANDLE);
    while (written < size) {
        const size_t rest = size - written;
        const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
        DWORD n = 0;
        if (!WriteFile(AsHandle(FHandle), data + written, chunk, &n, nullptr))
            return LastErrorText();
        if (n == 0)
            return SystemErrorText(ERROR_DISK_FULL);
        written += n;
    }
    return {};
}

std::u16string TRegularFile::Close() {
    if (!IsOpen())
        return {};
    HANDLE handle = AsHandle(FHandle);
    FHandle = InvalidHandle;
    if (!CloseHandle(handle))
        return LastErrorText();
    return {};
}

// Opening already tells what kind of file it is, at no extra cost.
std::u16string AppendToRegularFile(const std::filesystem::path& path, std::string_view bytes,
                                   bool& opened) {
    return TRegularFile().AppendAndClose(path, bytes, opened);
}

} // namespace tesvora::platform
