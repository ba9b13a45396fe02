# The setup browser of tesvora-settings in headless Chromium (skipped, exit
# 77, when Chromium, its driver or Selenium is missing). The run leaves the
# screenshot of the demo hotel's browser in the build folder
# (tests/tools/browser/settings-browser.png), never in the sources: copy it
# to docs/ by hand when the page has changed.
if(NOT TARGET tesvora-settings OR NOT TARGET tesvora-hoteldb)
  return()
endif()
# The system's Python, where Debian's Selenium lives.
find_program(TESVORA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TESVORA_SYSTEM_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(TESVORA_SYSTEM_PYTHON ${Python3_EXECUTABLE})
endif()
add_test(NAME tesvora-settings.Browser
         COMMAND ${TESVORA_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/settings_browser_test.py
                 --tool $<TARGET_FILE:tesvora-settings> --hoteldb $<TARGET_FILE:tesvora-hoteldb>
                 --demo ${PROJECT_SOURCE_DIR}/data/demo/hotel
                 --work ${CMAKE_CURRENT_BINARY_DIR}/browser
                 --screenshot ${CMAKE_CURRENT_BINARY_DIR}/settings-browser.png)
set_tests_properties(tesvora-settings.Browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                     RUN_SERIAL TRUE)
