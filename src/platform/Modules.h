// File names of loaded modules by handle.
//
// Windows: GetModuleFileNameW of an HMODULE; handle 0 is the process's main
// program. POSIX: handle 0 is the running program; any other handle is one
// that dlopen returned, named through dlinfo.
#pragma once

#include <cstdint>
#include <string>

namespace tesvora::platform {

using ModuleHandle = uintptr_t;

// Empty when the handle names no loaded module.
[[nodiscard]] std::u16string ModuleFileNameOf(ModuleHandle module);

} // namespace tesvora::platform
