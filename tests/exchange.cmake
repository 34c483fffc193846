# The address book in the user's other tools: the mail clients' query.
quintavo_add_test(test_contact_search SOURCES test_contact_search.cpp LIBS quintavo_store)
quintavo_add_test(test_admin_query SOURCES test_admin_query.cpp LIBS quintavo_store)
target_compile_definitions(test_admin_query PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_admin_query quintavo-admin)

# The UID of an exported card, and the identity an imported card keeps.
quintavo_add_test(test_admin_uid SOURCES test_admin_uid.cpp LIBS quintavo_sync)
target_compile_definitions(test_admin_uid PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_admin_uid quintavo-admin)

# LDIF, as Thunderbird writes and reads it.
quintavo_add_test(test_ldif_exchange SOURCES test_ldif_exchange.cpp LIBS quintavo_store)
quintavo_add_test(test_admin_ldif SOURCES test_admin_ldif.cpp LIBS quintavo_store)
target_compile_definitions(test_admin_ldif PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
add_dependencies(test_admin_ldif quintavo-admin)

# Backups: the admin's backup and restore, and the automatic copies.
quintavo_add_test(test_admin_backup PRIVATE_TMP SOURCES test_admin_backup.cpp LIBS quintavo_store)
target_compile_definitions(test_admin_backup PRIVATE QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>"
  QUINTAVO_LOCK_HOLDER="$<TARGET_FILE:quintavo_lock_holder>")
add_dependencies(test_admin_backup quintavo-admin quintavo_lock_holder)
