# The vCard reader: a fuzz target, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs it with its seeds and words).
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_vcard_reader LIBS quintavo_store)
endif()
