/*
 * Finds a loaded module's file from its handle through the dynamic linker's link map, and returns
 * it as a canonical backslash path.
 */
#include "platform/Modules.h"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>

#include "platform/Folders.h"

namespace tesvora::platform {

std::u16string ModuleFileNameOf(ModuleHandle module) {
    // Handle 0 gives the executable's path.
    if (module == 0)
        return ExecutablePath();
    link_map* map = nullptr;
    if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr || map->l_name[0] == '\0')
        return {};
    std::error_code ec;
    auto path = std::filesystem::canonical(map->l_name, ec);
    return ec ? std::u16string() : FrameworkPath(path);
}

} // namespace tesvora::platform
