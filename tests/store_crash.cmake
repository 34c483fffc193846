# A child process changes the table through the store and is killed at random moments;
# the test checks what the table holds after each kill.
add_executable(store_crash_worker store_crash_worker.cpp)
target_link_libraries(store_crash_worker PRIVATE quintavo_store)
set_target_properties(store_crash_worker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUINTAVO_TEST_BIN_DIR})

quintavo_add_test(test_store_crash SOURCES test_store_crash.cpp LIBS quintavo_store PkgConfig::SQLITE3)
target_compile_definitions(test_store_crash PRIVATE QUINTAVO_STORE_CRASH_WORKER="$<TARGET_FILE:store_crash_worker>")
add_dependencies(test_store_crash store_crash_worker)

# The same store under a simulated power loss: SQLite's file layer is replaced by one
# that drops, keeps or tears every change no sync covered.
quintavo_add_test(test_store_power_loss SOURCES test_store_power_loss.cpp LIBS quintavo_store PkgConfig::SQLITE3)
# The admin's import, its one transaction cut by a simulated power loss at any point.
quintavo_add_test(test_import_power_loss SOURCES test_import_power_loss.cpp ${PROJECT_SOURCE_DIR}/admin/import_command.cpp
  ${PROJECT_SOURCE_DIR}/admin/import_source.cpp ${PROJECT_SOURCE_DIR}/admin/backup_command.cpp
  LIBS quintavo_store PkgConfig::SQLITE3)
target_include_directories(test_import_power_loss PRIVATE ${PROJECT_SOURCE_DIR}/admin)
# Init's build-and-rename under the same power loss; the file calls it makes outside
# SQLite are taken by the test program itself.
quintavo_add_test(test_init_power_loss SOURCES test_init_power_loss.cpp support/power_loss_system_calls.cpp
  LIBS quintavo_store PkgConfig::SQLITE3)
# The admin's backup and restore, and the copies kept before an import and a sync's
# write, under the same power loss, with their own file calls taken as init's are. The
# restore takes the program's lock, in a /tmp of its own.
quintavo_add_test(test_backup_power_loss PRIVATE_TMP SOURCES test_backup_power_loss.cpp support/power_loss_system_calls.cpp
  ${PROJECT_SOURCE_DIR}/admin/backup_command.cpp ${PROJECT_SOURCE_DIR}/admin/import_command.cpp
  ${PROJECT_SOURCE_DIR}/admin/import_source.cpp
  LIBS quintavo_store PkgConfig::SQLITE3)
target_include_directories(test_backup_power_loss PRIVATE ${PROJECT_SOURCE_DIR}/admin)
add_dependencies(test_backup_power_loss quintavo_own_mounts)
