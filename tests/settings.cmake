# The settings store: the hive file, the registry accessor, the settings, the
# options dialog and the help engine.
quintavo_add_test(test_registry_hive SOURCES test_registry_hive.cpp LIBS quintavo_platform)
quintavo_add_test(test_registry SOURCES test_registry.cpp test_registry_other_user.cpp LIBS quintavo_platform)
quintavo_add_test(test_settings SOURCES test_settings.cpp test_registry_other_user.cpp LIBS quintavo_settings)
