# Logging: the program's categories, off by default, and its message handler.
quintavo_add_test(test_logging SOURCES test_logging.cpp LIBS quintavo_settings)
# The sound stack's own diagnostics stay out of the terminal.
quintavo_add_test(test_sound_module SOURCES test_sound_module.cpp LIBS quintavo_platform)
add_dependencies(test_sound_module quintavo-sound)
