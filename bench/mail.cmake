# The SMTP reply reader, which reads what a mail server sends: a fuzz target, built only
# with -DQUINTAVO_FUZZ=ON and clang.
if(QUINTAVO_FUZZ)
  quintavo_add_fuzzer(fuzz_smtp_reply LIBS quintavo_mail_objects quintavo_platform)
endif()
