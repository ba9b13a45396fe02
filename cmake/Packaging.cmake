# What `cmake --install` puts where, and the packages CPack makes from it
# (scripts/package.sh runs both builds' CPack):
#
#   Windows build  tesvora-<version>-win32.zip (win64 for the 64-bit build,
#                  which only machines that cannot run 32-bit code make, for
#                  their tests): NavisionExport.dll, a sample UserId.Sys and
#                  the operator's guide, all at the top of the archive, as
#                  they go beside the hotel system.
#   Native build   tesvora-<version>-linux-<arch>.tar.gz and
#                  tesvora_<version>_<arch>.deb: the command-line tools in
#                  bin, libNavisionExport.so in lib, the schema's DDL and the
#                  demo hotel in share/tesvora, the guide and the sample
#                  user file in share/doc/tesvora (the Debian package
#                  installs under /usr).
#
# Tools find the library through a relative run path, and tesvora-hoteldb
# finds the schema under ../share/tesvora, so the tree works wherever it is
# unpacked (/usr for the Debian package, any folder for the archive).
include(GNUInstallDirs)

set(TESVORA_GUIDE ${PROJECT_SOURCE_DIR}/docs/operator-guide.md)
set(TESVORA_SAMPLE_USER_FILE ${PROJECT_SOURCE_DIR}/docs/samples/UserId.Sys.sample)

set(CPACK_PACKAGE_NAME tesvora)
set(CPACK_PACKAGE_VENDOR "Tesvora")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tesvora economy export: Navision journal and debtor files from the hotel database")
set(CPACK_PACKAGE_CONTACT "Tesvora support <support@tesvora.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The packages are unpacked beside the hotel system or into a tool folder,
# never into a folder named after the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(flavour win32)
  else()
    set(flavour win64)
  endif()
  # The import library is of no use beside the hotel system.
  install(TARGETS NavisionExport RUNTIME DESTINATION .
          ARCHIVE DESTINATION lib COMPONENT import EXCLUDE_FROM_ALL)
  install(FILES ${TESVORA_SAMPLE_USER_FILE} ${TESVORA_GUIDE} DESTINATION .)
  # The number-series procedure, for the installer who creates it in the
  # hotel's SQL Server database.
  install(FILES ${PROJECT_SOURCE_DIR}/data/sql/GetNextNumber.sql DESTINATION sql)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tesvora-${PROJECT_VERSION}-${flavour})
  # MinGW's strip for the DLL (it is linked with -s already).
  set(CPACK_STRIP_FILES OFF)
else()
  set(tools tesvora-export tesvora-settings tesvora-hoteldb tesvora-schemadump tesvora-identity)
  set(installed_tools)
  foreach(tool ${tools})
    if(TARGET ${tool})
      list(APPEND installed_tools ${tool})
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
  endforeach()
  install(TARGETS ${installed_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # What the packages hold, built without the tests (scripts/package.sh);
  # the Windows DLL comes from the nested 32-bit build.
  add_custom_target(tesvora_package_contents)
  add_dependencies(tesvora_package_contents ${installed_tools} NavisionExport)
  if(TARGET windows_build)
    add_dependencies(tesvora_package_contents windows_build)
  endif()
  install(TARGETS NavisionExport LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_BINARY_DIR}/generated/dictionary/hotel_schema.sql
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tesvora)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo/hotel
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tesvora/demo)
  # The number-series procedure for an installer to create in the hotel
  # database (SQL Server, PostgreSQL).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/sql DESTINATION ${CMAKE_INSTALL_DATADIR}/tesvora)
  install(FILES ${TESVORA_SAMPLE_USER_FILE} ${TESVORA_GUIDE}
                ${PROJECT_SOURCE_DIR}/docs/samples/freetds-odbcinst.ini
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT deb_arch)
    set(deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(TESVORA_DEB_ARCH ${deb_arch})
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME tesvora-${PROJECT_VERSION}-linux-${deb_arch})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tesvora.invalid")
  # dpkg-shlibdeps works out the libraries' packages (SQLite, unixODBC, the
  # C++ run time); the export library is the package's own.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src/export)
  # SQL Server is reached through an ODBC driver: FreeTDS's, or the vendor's.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc, odbcinst")
endif()

include(CPack)

# Packages are made from ordinary builds; a sanitizer build is no release.
if(NOT WIN32 AND TESVORA_TESTS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${PROJECT_BINARY_DIR}/tests/package)
endif()
