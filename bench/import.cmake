# The import's floor, measured beside `quintavo-admin import` by bench/import/measure-import.
if(QUINTAVO_BENCH)
  add_executable(quintavo_import_floor import/import_floor.cpp)
  target_link_libraries(quintavo_import_floor PRIVATE quintavo_store PkgConfig::SQLITE3)
endif()
