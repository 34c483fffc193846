quintavo_add_test(test_sync SOURCES test_sync.cpp support/carddav_server.cpp LIBS quintavo_sync Qt6::Network PkgConfig::SQLITE3)
target_compile_definitions(test_sync PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>"
  QUINTAVO_LOCK_HOLDER="$<TARGET_FILE:quintavo_lock_holder>")
add_dependencies(test_sync quintavo-admin quintavo_lock_holder)

# How an edit is written into the cards of other programs; no server needed.
quintavo_add_test(test_card_edit SOURCES test_card_edit.cpp LIBS quintavo_sync)

# A sync beside the program's own windows, with its alter dialog open.
quintavo_add_test(test_sync_with_program SOURCES test_sync_with_program.cpp support/carddav_server.cpp
  LIBS quintavo_main_window_fixture quintavo_sync Qt6::Network)
target_compile_definitions(test_sync_with_program PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_sync_with_program quintavo-admin)

# The WebDAV answers read and the requests written; no server needed.
quintavo_add_test(test_multistatus SOURCES test_multistatus.cpp LIBS quintavo_sync)
