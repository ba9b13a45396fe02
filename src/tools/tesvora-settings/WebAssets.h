// The browser page's files, built into the program (nothing is read from
// disk or fetched while it serves). Generated from the folder web/.
#pragma once

#include <string_view>

namespace tesvora::tools {

struct TWebAsset {
    std::string_view Path; // "/index.html"
    std::string_view ContentType;
    std::string_view Body;
};

// The file served under `path`; none for other paths.
[[nodiscard]] const TWebAsset* FindWebAsset(std::string_view path);

} // namespace tesvora::tools
