# The settings store: the hive file, the registry accessor, the settings, the
# options dialog and the help engine.
quintavo_add_test(test_registry_hive SOURCES test_registry_hive.cpp LIBS quintavo_platform)
quintavo_add_test(test_registry SOURCES test_registry.cpp support/ordinary_user.cpp LIBS quintavo_platform)
quintavo_add_test(test_settings SOURCES test_settings.cpp support/ordinary_user.cpp LIBS quintavo_settings)
# The settings beside a hive or folder that someone else may change, and under a loose umask.
quintavo_add_test(test_private_files SOURCES test_private_files.cpp support/ordinary_user.cpp LIBS quintavo_settings)

# Stands in for the help viewer in the test programs' folder, where the help engine
# looks for it; it records the arguments it was started with.
add_executable(quintavo_help_viewer_recorder support/argument_recorder.cpp)
set_target_properties(quintavo_help_viewer_recorder PROPERTIES
  OUTPUT_NAME quintavo-ajuda
  RUNTIME_OUTPUT_DIRECTORY ${QUINTAVO_TEST_BIN_DIR})

quintavo_add_test(test_help_engine SOURCES test_help_engine.cpp LIBS quintavo_platform)
add_dependencies(test_help_engine quintavo_help_viewer_recorder)

quintavo_add_test(test_help_viewer SOURCES test_help_viewer.cpp LIBS quintavo_help_viewer)
target_compile_definitions(test_help_viewer PRIVATE
  QUINTAVO_HELP_FILE="${PROJECT_SOURCE_DIR}/help/Ajuda.html" QUINTAVO_TEST_BIN_DIR="${QUINTAVO_TEST_BIN_DIR}")

quintavo_add_test(test_config_dialog SOURCES test_config_dialog.cpp LIBS quintavo_config_dialog)
target_compile_definitions(test_config_dialog PRIVATE QUINTAVO_TEST_BIN_DIR="${QUINTAVO_TEST_BIN_DIR}")
add_dependencies(test_config_dialog quintavo_help_viewer_recorder)

# Hive saves under a simulated power loss, through a file layer that drops, keeps or
# tears every change no sync covered.
quintavo_add_test(test_registry_power_loss SOURCES test_registry_power_loss.cpp LIBS quintavo_platform)
