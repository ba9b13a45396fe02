# The Windows DLL, its Wine test host and the unit suites, cross-built as
# nested projects with the MinGW toolchains so that one native build
# directory builds and tests everything.
#
# The 32-bit build (the product) lives in <build>/windows, the 64-bit one in
# <build>/windows64. The DLL test runs the 32-bit DLL in the 32-bit test host
# wherever 32-bit programs run, natively or through a processor emulator
# (tests/wine/wine-env.sh); only where they cannot run at all does the 64-bit
# build of both stand in. The unit suites run in the fastest flavour: the
# 32-bit one where the kernel runs 32-bit code itself, the 64-bit one
# otherwise. The suites are cross-built in the same tree as their flavour's
# DLL (its libraries are built once for both) and each runs under Wine as one
# CTest test, wine.<suite>. -DTESVORA_WINE_SUITES=OFF leaves them out (the
# DLL and its Wine test stay).
option(TESVORA_WINE_SUITES "Cross-build the unit suites and run them under Wine" ON)
set(windows_tests OFF)
if(TESVORA_TESTS AND TESVORA_WINE_SUITES)
  set(windows_tests ON)
endif()

find_program(TESVORA_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(TESVORA_MINGW64_CXX x86_64-w64-mingw32-g++-posix)
find_program(TESVORA_MINGW_OBJDUMP i686-w64-mingw32-objdump)
if(NOT TESVORA_MINGW_CXX)
  message(WARNING "i686-w64-mingw32-g++-posix not found: the Windows DLL is not built")
  return()
endif()

set(wine_scripts ${PROJECT_SOURCE_DIR}/tests/wine)
execute_process(COMMAND sh ${wine_scripts}/flavour.sh OUTPUT_VARIABLE TESVORA_WINE_FLAVOUR
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND sh ${wine_scripts}/flavour.sh dll OUTPUT_VARIABLE TESVORA_WINE_DLL_FLAVOUR
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND sh ${wine_scripts}/flavour.sh run32 OUTPUT_VARIABLE wine_run32
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT TESVORA_WINE_FLAVOUR STREQUAL "32" AND NOT TESVORA_MINGW64_CXX)
  message(WARNING "This machine runs no 32-bit Windows code natively and "
                  "x86_64-w64-mingw32-g++-posix is missing: the Windows tests cannot run")
endif()
message(STATUS "Windows unit suites run under the ${TESVORA_WINE_FLAVOUR}-bit Wine, the DLL test "
               "under the ${TESVORA_WINE_DLL_FLAVOUR}-bit Wine (32-bit programs: ${wine_run32})")

set(TESVORA_WINDOWS_DIR ${PROJECT_BINARY_DIR}/windows)
set(TESVORA_WINDOWS64_DIR ${PROJECT_BINARY_DIR}/windows64)
# The nested trees are built afresh on every new machine and nobody edits in
# them, so their libraries are built as unity batches too (the suites are one
# translation unit each, see cmake/Subsystem.cmake): the headers are read once
# per batch instead of once per file.
set(nested_args -DCMAKE_BUILD_TYPE=Release -DTESVORA_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -G Ninja)

include(ExternalProject)
if(TESVORA_WINE_FLAVOUR STREQUAL "32")
  ExternalProject_Add(windows_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${TESVORA_WINDOWS_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
               -DTESVORA_TESTS=${windows_tests} ${nested_args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set(test_tree ${TESVORA_WINDOWS_DIR})
else()
  # The 32-bit tree builds the DLL, and its test host where 32-bit programs
  # run emulated; the suites come from the 64-bit tree.
  set(windows32_targets --target NavisionExport)
  if(TESVORA_WINE_DLL_FLAVOUR STREQUAL "32")
    list(APPEND windows32_targets WineHost)
  endif()
  ExternalProject_Add(windows_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${TESVORA_WINDOWS_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
               -DTESVORA_TESTS=OFF ${nested_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${TESVORA_WINDOWS_DIR} ${windows32_targets}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  if(TESVORA_MINGW64_CXX)
    ExternalProject_Add(windows64_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${TESVORA_WINDOWS64_DIR}
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake
                 -DTESVORA_TESTS=${windows_tests} ${nested_args}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
  endif()
  set(test_tree ${TESVORA_WINDOWS64_DIR})
endif()

if(TESVORA_MINGW_OBJDUMP)
  add_test(NAME export_dll_exports
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TESVORA_MINGW_OBJDUMP}
                   -DDLL=${TESVORA_WINDOWS_DIR}/src/export/NavisionExport.dll
                   -P ${wine_scripts}/CheckExports.cmake)
endif()

# Every Wine test shares one prefix, made once per build tree before them (a
# fresh prefix takes a while) and left with its server running while they
# run. It is made by the suites' flavour; where the DLL test runs 32-bit code
# emulated, that is a 64-bit prefix, in which 32-bit programs run as on
# 64-bit Windows.
set(wine_work ${PROJECT_BINARY_DIR}/wine)
set(prefix_flavour ${TESVORA_WINE_FLAVOUR})
if(prefix_flavour STREQUAL "none")
  set(prefix_flavour ${TESVORA_WINE_DLL_FLAVOUR})
endif()
add_test(NAME wine_prefix_start
         COMMAND sh ${wine_scripts}/wine-prefix.sh start ${prefix_flavour} ${wine_work})
add_test(NAME wine_prefix_stop
         COMMAND sh ${wine_scripts}/wine-prefix.sh stop ${prefix_flavour} ${wine_work})
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 1200)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)

set(dll_tree ${test_tree})
if(NOT TESVORA_WINE_DLL_FLAVOUR STREQUAL TESVORA_WINE_FLAVOUR)
  set(dll_tree ${TESVORA_WINDOWS_DIR})
endif()
add_test(NAME export_dll_wine
         COMMAND sh ${wine_scripts}/run-wine-test.sh ${TESVORA_WINE_DLL_FLAVOUR} ${dll_tree}
                 ${wine_work} ${PROJECT_VERSION})
set_tests_properties(export_dll_wine PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 1200)
# The host killed mid-run, in the flavour and tree of the unit suites.
add_test(NAME export_dll_wine_crash
         COMMAND sh ${wine_scripts}/run-wine-crash.sh ${TESVORA_WINE_FLAVOUR} ${test_tree} ${wine_work})
set_tests_properties(export_dll_wine_crash PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)

# One CTest test per unit suite, run whole under Wine: every folder of
# tests/ with test files is a suite (tests/db/driver is test_dbdriver),
# except those of the command-line tools, which are built natively only.
if(windows_tests)
  file(GLOB_RECURSE suite_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/tests
       ${PROJECT_SOURCE_DIR}/tests/*_test.cpp)
  set(suites)
  foreach(file ${suite_files})
    get_filename_component(dir ${file} DIRECTORY)
    string(REPLACE "/" "" suite "${dir}")
    list(APPEND suites ${suite})
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(REMOVE_ITEM suites tools)
  foreach(suite ${suites})
    add_test(NAME wine.${suite}
             COMMAND sh ${wine_scripts}/run-wine-suite.sh ${TESVORA_WINE_FLAVOUR} ${test_tree}
                     ${wine_work} ${suite})
    set_tests_properties(wine.${suite} PROPERTIES
      FIXTURES_REQUIRED wine TIMEOUT 900
      ENVIRONMENT "TESVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endforeach()
endif()
