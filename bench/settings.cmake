# The hive reader: a fuzz target, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs it), and a benchmark.
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_registry_hive LIBS quintavo_platform)
endif()

if(QUINTAVO_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_registry_hive bench_registry_hive.cpp)
  target_link_libraries(bench_registry_hive PRIVATE quintavo_platform benchmark::benchmark)
endif()
