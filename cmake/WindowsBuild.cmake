# The Windows DLL and its Wine test host, cross-built as nested projects with
# the MinGW toolchains so that one native build directory builds and tests
# everything. The 32-bit build (the product) lives in <build>/windows, the
# 64-bit flavour for machines that cannot run 32-bit code in
# <build>/windows64.
find_program(TESVORA_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(TESVORA_MINGW64_CXX x86_64-w64-mingw32-g++-posix)
find_program(TESVORA_MINGW_OBJDUMP i686-w64-mingw32-objdump)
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
set(TESVORA_WINDOWS64_DIR ${PROJECT_BINARY_DIR}/windows64)

if(TESVORA_MINGW64_CXX)
  ExternalProject_Add(windows64_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${TESVORA_WINDOWS64_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake
               -DCMAKE_BUILD_TYPE=Release -G Ninja
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${TESVORA_WINDOWS64_DIR} --target NavisionExport WineHost
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endif()

if(TESVORA_MINGW_OBJDUMP)
  add_test(NAME export_dll_exports
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TESVORA_MINGW_OBJDUMP}
                   -DDLL=${TESVORA_WINDOWS_DIR}/src/export/NavisionExport.dll
                   -P ${PROJECT_SOURCE_DIR}/tests/wine/CheckExports.cmake)
endif()

add_test(NAME export_dll_wine
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/wine/run-wine-test.sh ${TESVORA_WINDOWS_DIR}
                 ${TESVORA_WINDOWS64_DIR} ${PROJECT_BINARY_DIR}/wine)
# A fresh Wine prefix takes a while on its first start.
set_tests_properties(export_dll_wine PROPERTIES TIMEOUT 1500 RUN_SERIAL ON)
