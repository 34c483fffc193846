# Peers for the mail tests: a scripted SMTP server in the test process, and a real
# one (aiosmtpd) in a child process.
add_library(quintavo_mail_test_peers STATIC
  fixtures/mail/scripted_smtp_server.cpp
  fixtures/mail/smtp_sink.cpp
)
target_include_directories(quintavo_mail_test_peers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/mail)
target_link_libraries(quintavo_mail_test_peers PUBLIC Qt6::Core Qt6::Network)
target_compile_definitions(quintavo_mail_test_peers PRIVATE QUINTAVO_FIXTURES="${QUINTAVO_FIXTURES}")

quintavo_add_test(test_smtp_message SOURCES test_smtp_message.cpp LIBS quintavo_mail_objects)
quintavo_add_test(test_smtp_client SOURCES test_smtp_client.cpp LIBS quintavo_platform quintavo_mail_objects quintavo_mail_test_peers)
quintavo_add_test(test_smtp_delivery SOURCES test_smtp_delivery.cpp LIBS quintavo_platform quintavo_mail_test_peers)
quintavo_add_test(test_mail_dialog SOURCES test_mail_dialog.cpp LIBS quintavo_mail_dialog quintavo_mail_test_peers)

# A connection to a host name starts Qt's proxy thread, whose ending can race the leak
# check at exit (see lsan.supp). Its allocation is only told apart from Qt Core's own by
# the frames past Qt Core, which only the slow unwinder reads.
set_property(TEST test_smtp_client test_smtp_delivery test_mail_dialog
  APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=fast_unwind_on_malloc=0")
