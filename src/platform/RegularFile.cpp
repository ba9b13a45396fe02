#include "platform/RegularFile.h"

#include "platform/Folders.h"

namespace tesvora::platform {

namespace {
TFileStepHook& InstalledFileStepHook() {
    static TFileStepHook hook;
    return hook;
}
} // namespace

void SetFileStepHook(TFileStepHook hook) {
    InstalledFileStepHook() = std::move(hook);
}

int FileStepHookAnswer(TFileStep step, const std::filesystem::path& path) {
    const TFileStepHook& hook = InstalledFileStepHook();
    return hook ? hook(step, path) : 0;
}

TRegularFile::~TRegularFile() {
    // A file opened to replace takes its name only when asked to: whoever
    // drops it without Close did not finish it.
    (void)Discard();
}

std::u16string TRegularFile::Open(std::u16string_view path, bool append) {
    return OpenNative(NativePath(path), append);
}

std::u16string TRegularFile::OpenToReplace(std::u16string_view path) {
    return OpenNativeToReplace(NativePath(path));
}

std::filesystem::path TRegularFile::PartialPath(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    return path.parent_path() / (std::filesystem::path("~") += name += ".partial");
}

void TRegularFile::ForgetReplace() {
    FPartial.clear();
    FTarget.clear();
}

std::u16string TRegularFile::AppendAndClose(const std::filesystem::path& path,
                                            std::string_view bytes, bool& opened) {
    opened = false;
    if (std::u16string error = OpenNative(path, true); !error.empty())
        return error;
    opened = true;
    size_t written = 0;
    std::u16string error = Write(bytes.data(), bytes.size(), written);
    std::u16string closeError = Close();
    return error.empty() ? closeError : error;
}

} // namespace tesvora::platform
