#include "platform/RegularFile.h"

#include "platform/Folders.h"

namespace tesvora::platform {

TRegularFile::~TRegularFile() {
    (void)Close();
}

std::u16string TRegularFile::Open(std::u16string_view path, bool append) {
    return OpenNative(NativePath(path), append);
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
