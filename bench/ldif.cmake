# The LDIF reader: a fuzz target, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs it; seed it with tests/fixtures/ldif).
if(QUINTAVO_FUZZ)
  add_executable(fuzz_ldif_reader
    fuzz/fuzz_ldif_reader.cpp
    ${PROJECT_SOURCE_DIR}/store/ldif_exchange.cpp
    ${PROJECT_SOURCE_DIR}/store/exchange_value.cpp
    ${PROJECT_SOURCE_DIR}/store/csv_exchange.cpp
    ${PROJECT_SOURCE_DIR}/store/foreign_csv.cpp
    ${PROJECT_SOURCE_DIR}/store/contact.cpp
  )
  target_include_directories(fuzz_ldif_reader PRIVATE ${PROJECT_SOURCE_DIR}/store)
  target_compile_options(fuzz_ldif_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_ldif_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_ldif_reader PRIVATE Qt6::Core)
endif()
