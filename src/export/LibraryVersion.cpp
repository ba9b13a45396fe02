#include "export/LibraryVersion.h"

#include "log/FileLog.h"
#include "product/Version.h"
#include "util/Win32CL.h"

namespace tesvora::exports {

String LibraryStartLine() noexcept {
    try {
        String line = u"Info : NavisionExport " + Ascii(TESVORA_VERSION_TEXT);
        if (const String file = TWin32CL::GetModuleName(); !file.empty())
            line += u" loaded from " + file;
        return line;
    } catch (...) {
        return {}; // out of memory: no start line rather than a failed load
    }
}

void AnnounceLibraryInLog() noexcept {
    try {
        SetLogStartLine(LibraryStartLine());
    } catch (...) {
        // Out of memory at load: the log goes without its start line.
    }
}

} // namespace tesvora::exports
