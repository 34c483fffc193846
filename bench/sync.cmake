# The reader of WebDAV answers: a fuzz target, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs it).
if(QUINTAVO_FUZZ)
  add_executable(fuzz_multistatus
    fuzz/fuzz_multistatus.cpp
    ${PROJECT_SOURCE_DIR}/sync/multistatus.cpp
  )
  target_include_directories(fuzz_multistatus PRIVATE ${PROJECT_SOURCE_DIR}/sync)
  target_compile_options(fuzz_multistatus PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_multistatus PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_multistatus PRIVATE Qt6::Core)
endif()

# A sync sending new contacts to the tests' scripted WebDAV peer, beside the floor of the
# same PUTs alone.
if(QUINTAVO_BENCH)
  add_executable(bench_sync_send sync/bench_sync_send.cpp ${PROJECT_SOURCE_DIR}/tests/support/scripted_dav_server.cpp)
  target_include_directories(bench_sync_send PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_sync_send PRIVATE quintavo_sync Qt6::Network)
  target_compile_definitions(bench_sync_send PRIVATE QUINTAVO_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bench-data)
endif()
