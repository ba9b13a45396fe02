# The tools run as a user would on a bad night: their exit status for a
# command line they cannot run with, which database they use and what they
# leave beside it, and a database made again over an old one.
if(NOT TARGET tesvora-export OR NOT TARGET tesvora-settings OR NOT TARGET tesvora-identity
   OR NOT TARGET tesvora-hoteldb OR NOT TARGET tesvora-schemadump)
  return()
endif()
set(tools_work ${CMAKE_CURRENT_BINARY_DIR}/safety)
set(demo_seed ${PROJECT_SOURCE_DIR}/data/demo/hotel)

add_test(NAME tools.UsageErrorStatus
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/usage_status.sh
                 $<TARGET_FILE:tesvora-export> $<TARGET_FILE:tesvora-settings>
                 $<TARGET_FILE:tesvora-identity> $<TARGET_FILE:tesvora-hoteldb>
                 $<TARGET_FILE:tesvora-schemadump>)
add_test(NAME tools.DatabaseNamedIsUsed
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/database_choice.sh
                 $<TARGET_FILE:tesvora-export> $<TARGET_FILE:tesvora-settings>
                 $<TARGET_FILE:tesvora-identity> $<TARGET_FILE:tesvora-hoteldb> ${demo_seed}
                 ${tools_work}/choice)
add_test(NAME tools.HotelDbReplaceKeepsOldOnFailure
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/hoteldb_replace.sh
                 $<TARGET_FILE:tesvora-hoteldb> $<TARGET_FILE:tesvora-settings> ${demo_seed}
                 ${tools_work}/replace)
set_tests_properties(tools.UsageErrorStatus tools.DatabaseNamedIsUsed
                     tools.HotelDbReplaceKeepsOldOnFailure
                     PROPERTIES TIMEOUT 120 PASS_REGULAR_EXPRESSION "^OK: ")

add_test(NAME tools.SettingsRefusesWhatReadersCannotUse
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/settings_values.sh
                 $<TARGET_FILE:tesvora-settings> $<TARGET_FILE:tesvora-hoteldb> ${demo_seed}
                 ${tools_work}/values)
set_tests_properties(tools.SettingsRefusesWhatReadersCannotUse
                     PROPERTIES TIMEOUT 120 PASS_REGULAR_EXPRESSION "^OK: ")
