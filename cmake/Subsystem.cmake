# tesvora_subsystem(<name> [SEPARATE_UNITS] [DEPS <targets>...] [SOURCES <extra files>...]
#                   [PUBLIC_HEADERS <headers>...])
#
# One static library per source folder: every .cpp of the folder, plus the
# posix/ or win32/ subfolder of the platform being built. New files are picked
# up without editing a list (CONFIGURE_DEPENDS), so that subsystems grow
# without touching each other's build files. DEPS are linked PUBLIC: the
# declared direction is the only one the linker will resolve.
# SEPARATE_UNITS: the files register themselves one by one (a unit controller
# per file), so the library is never built as unity batches.
# PUBLIC_HEADERS: the headers that code outside the library may include (its
# face); the others are its own. cmake/check_layout.py (the test
# layout.Libraries) holds every include in src/ against these lists and
# against the DEPS, which the linker alone checks only where a symbol is
# missing.
function(tesvora_subsystem name)
  cmake_parse_arguments(ARG "SEPARATE_UNITS" "" "DEPS;SOURCES;PUBLIC_HEADERS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(WIN32)
    file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
  else()
    file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/posix/*.cpp)
  endif()
  set(all ${sources} ${platform_sources} ${ARG_SOURCES})
  # A subsystem whose first sources are still to be written is an interface
  # target, so that its dependants configure and link already.
  if(all)
    set(scope PUBLIC)
    add_library(tesvora_${name} STATIC ${all})
  else()
    set(scope INTERFACE)
    add_library(tesvora_${name} INTERFACE)
  endif()
  target_include_directories(tesvora_${name} ${scope} ${PROJECT_SOURCE_DIR}/src
                                                      ${PROJECT_BINARY_DIR}/generated)
  if(ARG_DEPS)
    target_link_libraries(tesvora_${name} ${scope} ${ARG_DEPS})
  endif()
  if(ARG_SEPARATE_UNITS AND all)
    set_target_properties(tesvora_${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  if(ARG_PUBLIC_HEADERS)
    set_property(TARGET tesvora_${name} PROPERTY TESVORA_PUBLIC_HEADERS ${ARG_PUBLIC_HEADERS})
  endif()
  add_library(tesvora::${name} ALIAS tesvora_${name})
endfunction()

# tesvora_test(<subsystem> LIBS <targets>...)
#
# One GoogleTest executable per subsystem from tests/<subsystem>/*.cpp.
function(tesvora_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(TARGET tesvora_dbsqlite)
    target_compile_definitions(test_${name} PRIVATE TESVORA_EMBEDDED_ENGINE=1) # EmbeddedEngine.h
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Cross-built suites cannot be listed at build time; the native build
    # runs each one under Wine (cmake/WindowsBuild.cmake), from one folder.
    # They are built on every test run, so they are built fast: each suite
    # as one translation unit (the test framework's headers are read once
    # instead of once per file) and without optimising the test code itself;
    # the code under test is the optimised library of the DLL.
    set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                  ${PROJECT_BINARY_DIR}/suites
                                                  UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(test_${name} PRIVATE -O1)
  else()
    # Four test files per translation unit: a fresh build (every CI run)
    # reads the test framework's headers a quarter as often, and an edit
    # still rebuilds only the file's batch.
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TESVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
