# The sync's readers of what a CardDAV server sends: the WebDAV multistatus and a card
# with its edit. Fuzz targets, built only with -DQUINTAVO_FUZZ=ON and clang.
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_multistatus LIBS quintavo_sync)
  quintavo_add_fuzzer(fuzz_card_edit LIBS quintavo_sync)
endif()
