# tesvora-identity: its answers to what it cannot do, and numbers drawn by
# several processes at once from one embedded database file.
if(NOT TARGET tesvora-identity OR NOT TARGET tesvora-hoteldb)
  return()
endif()
set(identity_db ${CMAKE_CURRENT_BINARY_DIR}/identity)

add_test(NAME tesvora-identity.MissingDatabase
         COMMAND tesvora-identity next BILLIDENTITY --database ${identity_db}/none.db)
set_tests_properties(tesvora-identity.MissingDatabase PROPERTIES
  PASS_REGULAR_EXPRESSION "tesvora-identity: The database .*none.db does not exist")
add_test(NAME tesvora-identity.MissingDatabaseExitCode
         COMMAND tesvora-identity next BILLIDENTITY --database ${identity_db}/none.db)
set_tests_properties(tesvora-identity.MissingDatabaseExitCode PROPERTIES WILL_FAIL TRUE)
add_test(NAME tesvora-identity.NoDatabase COMMAND tesvora-identity list)
set_tests_properties(tesvora-identity.NoDatabase PROPERTIES
  PASS_REGULAR_EXPRESSION "No database: give --database FILE or --user-file FILE")
add_test(NAME tesvora-identity.Help COMMAND tesvora-identity next --help)
set_tests_properties(tesvora-identity.Help PROPERTIES
  PASS_REGULAR_EXPRESSION "--auto-create.*--database")

add_test(NAME tesvora-identity.Version COMMAND tesvora-identity --version)
set_tests_properties(tesvora-identity.Version PROPERTIES
  PASS_REGULAR_EXPRESSION "^tesvora-identity [0-9]+\\.[0-9]+\\.[0-9]+")

# The commands on one fresh database, in order.
set(identity_cli ${CMAKE_CURRENT_SOURCE_DIR}/identity_commands.sh)
add_test(NAME tesvora-identity.Commands
         COMMAND sh ${identity_cli} $<TARGET_FILE:tesvora-identity>
                 $<TARGET_FILE:tesvora-hoteldb> ${identity_db}/commands)
set_tests_properties(tesvora-identity.Commands PROPERTIES TIMEOUT 120)

# 4 processes x 2,000 numbers from one file, and the same on a series that
# every process asks to have created.
add_test(NAME tesvora-identity.ConcurrentDraws
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/identity_concurrency.sh
                 $<TARGET_FILE:tesvora-identity> $<TARGET_FILE:tesvora-hoteldb>
                 ${identity_db}/concurrent 4 2000)
add_test(NAME tesvora-identity.ConcurrentAutoCreate
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/identity_concurrency.sh
                 $<TARGET_FILE:tesvora-identity> $<TARGET_FILE:tesvora-hoteldb>
                 ${identity_db}/autocreate 4 500 --auto-create)
set_tests_properties(tesvora-identity.ConcurrentDraws tesvora-identity.ConcurrentAutoCreate
  PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE PASS_REGULAR_EXPRESSION "^OK: ")

# Runs stopped by SIGTERM, SIGINT or a closed output lose no number.
add_test(NAME tesvora-identity.InterruptedDraws
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/identity_interrupt.sh
                 $<TARGET_FILE:tesvora-identity> $<TARGET_FILE:tesvora-hoteldb>
                 ${identity_db}/interrupt)
set_tests_properties(tesvora-identity.InterruptedDraws PROPERTIES TIMEOUT 120
                     PASS_REGULAR_EXPRESSION "^OK: ")
