quintavo_add_test(test_sync PRIVATE_TMP SOURCES test_sync.cpp support/carddav_server.cpp LIBS quintavo_sync Qt6::Network PkgConfig::SQLITE3)
target_compile_definitions(test_sync PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>"
  QUINTAVO_LOCK_HOLDER="$<TARGET_FILE:quintavo_lock_holder>" QUINTAVO_OWN_MOUNTS="$<TARGET_FILE:quintavo_own_mounts>")
add_dependencies(test_sync quintavo-admin quintavo_lock_holder quintavo_own_mounts)

# How an edit is written into the cards of other programs; no server needed.
quintavo_add_test(test_card_edit SOURCES test_card_edit.cpp LIBS quintavo_sync)

# A sync beside the program's own windows, with its alter dialog open.
quintavo_add_test(test_sync_with_program PRIVATE_TMP SOURCES test_sync_with_program.cpp support/carddav_server.cpp
  LIBS quintavo_main_window_fixture quintavo_sync Qt6::Network)
target_compile_definitions(test_sync_with_program PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_sync_with_program quintavo-admin)

# The answers real servers rarely give, from a scripted WebDAV peer in the test's process.
quintavo_add_test(test_sync_scripted_peer SOURCES test_sync_scripted_peer.cpp support/scripted_dav_server.cpp
  LIBS quintavo_sync Qt6::Network)
# The copy of the table kept before the day's first sync that writes into it.
quintavo_add_test(test_sync_copies PRIVATE_TMP SOURCES test_sync_copies.cpp support/carddav_server.cpp LIBS quintavo_store Qt6::Network)
target_compile_definitions(test_sync_copies PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>"
  QUINTAVO_LOCK_HOLDER="$<TARGET_FILE:quintavo_lock_holder>")
add_dependencies(test_sync_copies quintavo-admin quintavo_lock_holder)
# A sync's table write under a simulated power loss, over a real exchange with a server.
quintavo_add_test(test_sync_power_loss PRIVATE_TMP SOURCES test_sync_power_loss.cpp support/carddav_server.cpp
  LIBS quintavo_sync Qt6::Network PkgConfig::SQLITE3)
target_compile_definitions(test_sync_power_loss PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_sync_power_loss quintavo-admin)
# Which URLs name the same address book; no server needed.
quintavo_add_test(test_sync_account SOURCES test_sync_account.cpp LIBS quintavo_sync)
# The WebDAV answers read and the requests written; no server needed.
quintavo_add_test(test_multistatus SOURCES test_multistatus.cpp LIBS quintavo_sync)
