# The contact store against the floor of raw SQLite on the same file. The tables it
# measures are built once per size and kept here between runs.
add_executable(bench_store bench_store.cpp)
target_link_libraries(bench_store PRIVATE quintavo_store PkgConfig::SQLITE3)
target_compile_definitions(bench_store PRIVATE QUINTAVO_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data/store")
