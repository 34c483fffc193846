# The sync's readers of what a CardDAV server sends: the WebDAV multistatus and a card
# with its edit. Fuzz targets, built only with -DQUINTAVO_FUZZ=ON and clang.
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_multistatus LIBS quintavo_sync)
  quintavo_add_fuzzer(fuzz_card_edit LIBS quintavo_sync)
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

# The peak memory of quintavo-admin sync when the server's answers are about 50 MB.
if(QUINTAVO_BENCH)
  add_executable(bench_sync_memory sync/bench_sync_memory.cpp ${PROJECT_SOURCE_DIR}/tests/support/scripted_dav_server.cpp)
  target_include_directories(bench_sync_memory PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_sync_memory PRIVATE Qt6::Network)
  target_compile_definitions(bench_sync_memory PRIVATE QUINTAVO_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data"
    QUINTAVO_ADMIN="$<TARGET_FILE:quintavo-admin>")
  add_dependencies(bench_sync_memory quintavo-admin)
endif()
