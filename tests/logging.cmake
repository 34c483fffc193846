# Logging: the program's categories, off by default, and its message handler.
quintavo_add_test(test_logging SOURCES test_logging.cpp LIBS quintavo_settings)
