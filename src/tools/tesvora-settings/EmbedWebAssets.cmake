# Writes a C++ file that holds the browser page's files (cmake -P):
#   -DOUTPUT=WebAssets_gen.cpp -DFILES="a.html;b.css;c.js"
# Each file becomes a raw string literal; the delimiter must not occur in it.
set(delimiter "tesvora_web")
set(entries "")
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  get_filename_component(ext ${file} EXT)
  file(READ ${file} body)
  string(FIND "${body}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the literal's delimiter")
  endif()
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    set(type "text/javascript; charset=utf-8")
  endif()
  string(APPEND entries "    {\"/${name}\", \"${type}\", R\"${delimiter}(${body})${delimiter}\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from src/tools/tesvora-settings/web; do not edit.
#include \"WebAssets.h\"

#include <array>

namespace tesvora::tools {

namespace {
const TWebAsset kWebAssets[] = {
${entries}};
} // namespace

const TWebAsset* FindWebAsset(std::string_view path) {
    for (const TWebAsset& asset : kWebAssets)
        if (asset.Path == path)
            return &asset;
    return nullptr;
}

} // namespace tesvora::tools
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
