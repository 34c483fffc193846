quintavo_add_test(test_edit_dialog SOURCES test_edit_dialog.cpp LIBS quintavo_edit_dialog)

add_executable(quintavo_lock_holder lock_holder.cpp)
target_link_libraries(quintavo_lock_holder PRIVATE quintavo_platform)
set_target_properties(quintavo_lock_holder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUINTAVO_TEST_BIN_DIR})
quintavo_add_test(test_application PRIVATE_TMP SOURCES test_application.cpp LIBS quintavo_platform_ui)
target_compile_definitions(test_application PRIVATE QUINTAVO_LOCK_HOLDER="$<TARGET_FILE:quintavo_lock_holder>")
add_dependencies(test_application quintavo_lock_holder)
quintavo_add_test(test_splash SOURCES test_splash.cpp LIBS quintavo_about)

quintavo_add_test(test_program PRIVATE_TMP SOURCES test_program.cpp LIBS quintavo_store)
target_compile_definitions(test_program PRIVATE QUINTAVO_PROGRAM="$<TARGET_FILE:quintavo>")
add_dependencies(test_program quintavo)

quintavo_add_test(test_dialog_accessible SOURCES test_dialog_accessible.cpp
  LIBS quintavo_edit_dialog quintavo_config_dialog quintavo_escolhe_telefone quintavo_mail_dialog quintavo_about)

# The windows on a scaled screen: at 200 % and at 150 %.
quintavo_add_test(test_high_density SOURCES test_high_density.cpp LIBS quintavo_main quintavo_dialer)
set_property(TEST test_high_density APPEND PROPERTY ENVIRONMENT QT_SCALE_FACTOR=2)
add_test(NAME test_high_density_150 COMMAND test_high_density)
get_test_property(test_high_density ENVIRONMENT quintavo_scaled_environment)
list(FILTER quintavo_scaled_environment EXCLUDE REGEX "^QT_SCALE_FACTOR=")
set_tests_properties(test_high_density_150 PROPERTIES
  ENVIRONMENT "${quintavo_scaled_environment};QT_SCALE_FACTOR=1.5" TIMEOUT 600)
quintavo_add_test(test_image_prefetch SOURCES test_image_prefetch.cpp LIBS quintavo_assets)
