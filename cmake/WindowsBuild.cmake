# The Windows DLL and its Wine test host, cross-built as a nested project with
# the MinGW toolchain so that one native build directory builds and tests
# everything. The nested build lives in <build>/windows.
find_program(TESVORA_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(TESVORA_WINE wine)
if(NOT TESVORA_MINGW_CXX)
  message(WARNING "i686-w64-mingw32-g++-posix not found: the Windows DLL is not built")
  return()
endif()

include(ExternalProject)
ExternalProject_Add(windows_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
             -DCMAKE_BUILD_TYPE=Release -G Ninja
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
set(TESVORA_WINDOWS_DIR ${PROJECT_BINARY_DIR}/windows)
