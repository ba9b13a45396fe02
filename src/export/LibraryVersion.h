// Which build of the export library is running, for the daily log.
#pragma once

#include "util/Types.h"

namespace tesvora::exports {

// "Info : NavisionExport 1.0.0 loaded from <this library's file>": the start
// line of the daily log (SetLogStartLine), set where the library is loaded as
// the product (the DLL's load, the command-line host). Never raises: an
// unknown file name is left out, and without memory the
// answer is empty.
[[nodiscard]] String LibraryStartLine() noexcept;

// Sets LibraryStartLine() as the daily log's start line.
void AnnounceLibraryInLog() noexcept;

} // namespace tesvora::exports
