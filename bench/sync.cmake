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
