quintavo_add_test(test_store SOURCES test_store.cpp LIBS quintavo_store PkgConfig::SQLITE3)
