quintavo_add_test(test_store SOURCES test_store.cpp LIBS quintavo_store PkgConfig::SQLITE3)
quintavo_add_test(test_table_layout SOURCES test_table_layout.cpp LIBS quintavo_store PkgConfig::SQLITE3)
quintavo_add_test(test_layout_version SOURCES test_layout_version.cpp LIBS quintavo_store PkgConfig::SQLITE3)
quintavo_add_test(test_csv_exchange SOURCES test_csv_exchange.cpp LIBS quintavo_store)
quintavo_add_test(test_admin SOURCES test_admin.cpp LIBS quintavo_store)
target_compile_definitions(test_admin PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>"
  QUINTAVO_OWN_MOUNTS="$<TARGET_FILE:quintavo_own_mounts>")
add_dependencies(test_admin quintavo-admin quintavo_own_mounts)
# The admin's folders, hive and password file beside another user who may change them,
# under a loose umask, and when the hive cannot be written.
quintavo_add_test(test_admin_files PRIVATE_TMP SOURCES test_admin_files.cpp support/carddav_server.cpp support/ordinary_user.cpp
  LIBS Qt6::Network)
target_compile_definitions(test_admin_files PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_admin_files quintavo-admin)
# Texts counted and cut in characters, as the fields and the dialer's command line count them.
quintavo_add_test(test_code_points SOURCES test_code_points.cpp LIBS quintavo_app_paths)
quintavo_add_test(test_foreign_csv SOURCES test_foreign_csv.cpp LIBS quintavo_store)
# Every statement and table of the store and the sync names the fields as the field table does.
quintavo_add_test(test_field_columns SOURCES test_field_columns.cpp LIBS quintavo_sync PkgConfig::SQLITE3)
