# The hive reader: a fuzz target, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs it), and a benchmark.
if(QUINTAVO_FUZZ)
  add_executable(fuzz_registry_hive
    fuzz/fuzz_registry_hive.cpp
    ${PROJECT_SOURCE_DIR}/platform/registry_hive.cpp
    ${PROJECT_SOURCE_DIR}/platform/registry_hive_text.cpp
  )
  target_include_directories(fuzz_registry_hive PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_compile_options(fuzz_registry_hive PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_registry_hive PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_registry_hive PRIVATE Qt6::Core)
endif()

if(QUINTAVO_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_registry_hive bench_registry_hive.cpp)
  target_link_libraries(bench_registry_hive PRIVATE quintavo_platform benchmark::benchmark)
endif()
