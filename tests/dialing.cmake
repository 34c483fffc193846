# Dialling: the dial string, the dialer's command line, the choose-phone dialog and the
# dialer program.

# Stands in for the dialer in the test programs' folder, where the dial command looks
# for it; it records the arguments it was started with.
add_executable(quintavo_dialer_recorder support/argument_recorder.cpp)
set_target_properties(quintavo_dialer_recorder PROPERTIES
  OUTPUT_NAME DIALER.EXE
  RUNTIME_OUTPUT_DIRECTORY ${QUINTAVO_TEST_BIN_DIR})

quintavo_add_test(test_dialing SOURCES test_dialing.cpp LIBS quintavo_dialing)
add_dependencies(test_dialing quintavo_dialer_recorder)

add_library(quintavo_test_fake_modem STATIC support/fake_modem.cpp)
target_link_libraries(quintavo_test_fake_modem PUBLIC quintavo_test_support Qt6::Test)

quintavo_add_test(test_dialer_engine SOURCES test_dialer_engine.cpp LIBS quintavo_dialer_engine quintavo_test_fake_modem)

quintavo_add_test(test_dial_escolhe_telefone SOURCES test_dial_escolhe_telefone.cpp LIBS quintavo_escolhe_telefone)

quintavo_add_test(test_dial_dialer SOURCES test_dial_dialer.cpp LIBS quintavo_dialer quintavo_test_fake_modem)
target_compile_definitions(test_dial_dialer PRIVATE QUINTAVO_BIN_DIR="${QUINTAVO_BIN_DIR}")
add_dependencies(test_dial_dialer quintavo_dialer_program)
