# The LDIF reader: a fuzz target, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs it; seed it with tests/fixtures/ldif).
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_ldif_reader LIBS quintavo_store)
endif()
