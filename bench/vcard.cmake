# The vCard and CSV readers: fuzz targets, built only with -DQUINTAVO_FUZZ=ON and clang
# (bench/fuzz/run-fuzzer builds and runs them with their seeds and words).
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_vcard_reader LIBS quintavo_store)
  quintavo_add_fuzzer(fuzz_csv_reader LIBS quintavo_store)
endif()
