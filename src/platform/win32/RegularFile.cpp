#include "platform/RegularFile.h"

#include <windows.h>

#include "platform/Folders.h"
#include "platform/SystemError.h"

namespace tesvora::platform {

namespace {
HANDLE AsHandle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}
std::u16string LastErrorText() {
    return SystemErrorText(GetLastError());
}

// The hook's answer as a failure text; empty to go on with the step.
std::u16string HookRefusal(TFileStep step, const std::filesystem::path& path) {
    const int error = FileStepHookAnswer(step, path);
    return error == 0 ? std::u16string() : SystemErrorText(static_cast<uint32_t>(error));
}

std::u16string CloseFileHandle(HANDLE handle, const std::filesystem::path& path) {
    if (std::u16string refused = HookRefusal(TFileStep::Close, path); !refused.empty()) {
        CloseHandle(handle);
        return refused;
    }
    return CloseHandle(handle) ? std::u16string() : LastErrorText();
}

void RemovePartial(const std::filesystem::path& partial) {
    if (FileStepHookAnswer(TFileStep::Remove, partial) == 0)
        DeleteFileW(partial.c_str());
}
} // namespace

// The path's own kind and rights decide as they would for OpenNative: a
// folder or a read-only file there is refused, not replaced.
std::u16string TRegularFile::OpenNativeToReplace(const std::filesystem::path& path) {
    (void)Close();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return std::u16string(NotRegularText);
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return SystemErrorText(ERROR_ACCESS_DENIED);
    }
    const std::filesystem::path partial = PartialPath(path);
    // CREATE_ALWAYS empties what a dead run left under the temporary name.
    HANDLE handle = CreateFileW(partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastErrorText();
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return std::u16string(NotRegularText);
    }
    FHandle = reinterpret_cast<intptr_t>(handle);
    FPartial = partial;
    FTarget = path;
    return {};
}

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
    if (std::u16string refused = HookRefusal(TFileStep::Write, FPartial); !refused.empty())
        return refused;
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

std::u16string TRegularFile::Sync() {
    if (!IsOpen())
        return SystemErrorText(ERROR_INVALID_HANDLE);
    if (std::u16string refused = HookRefusal(TFileStep::Sync, FPartial); !refused.empty())
        return refused;
    return FlushFileBuffers(AsHandle(FHandle)) ? std::u16string() : LastErrorText();
}

std::u16string TRegularFile::Close() {
    if (!IsOpen())
        return {};
    if (!FTarget.empty())
        return Publish();
    HANDLE handle = AsHandle(FHandle);
    FHandle = InvalidHandle;
    return CloseFileHandle(handle, {});
}

std::u16string TRegularFile::Discard() {
    if (!IsOpen() || FTarget.empty())
        return Close();
    HANDLE handle = AsHandle(FHandle);
    FHandle = InvalidHandle;
    std::u16string error = CloseFileHandle(handle, FPartial);
    RemovePartial(FPartial);
    ForgetReplace();
    return error;
}

// MOVEFILE_WRITE_THROUGH returns only when the new name is on the device,
// which POSIX gets from the sync of the folder.
std::u16string TRegularFile::Publish() {
    std::u16string error = Sync();
    HANDLE handle = AsHandle(FHandle);
    FHandle = InvalidHandle;
    std::u16string closeError = CloseFileHandle(handle, FPartial);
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
    if (error.empty() && !MoveFileExW(partial.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = LastErrorText();
    if (!error.empty())
        return error + u"; the complete file stays as " + FrameworkPath(partial);
    return {};
}

// Opening already tells what kind of file it is, at no extra cost.
std::u16string AppendToRegularFile(const std::filesystem::path& path, std::string_view bytes,
                                   bool& opened) {
    return TRegularFile().AppendAndClose(path, bytes, opened);
}

} // namespace tesvora::platform
