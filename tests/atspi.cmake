# The running program read through AT-SPI, as a screen reader reads it: a private
# session bus that the script starts (dbus-run-session) starts the accessibility bus,
# an X server of the test's own shows the program, and Debian's pyatspi is the client.
find_program(QUINTAVO_DBUS_RUN_SESSION dbus-run-session REQUIRED)
find_program(QUINTAVO_XVFB Xvfb REQUIRED)
find_program(QUINTAVO_ATSPI_BUS_LAUNCHER at-spi-bus-launcher PATHS /usr/libexec /usr/lib/at-spi2-core REQUIRED)
# It starts the program, which takes the single-instance lock: the run has a /tmp of its
# own, as the tests marked PRIVATE_TMP have.
add_test(NAME atspi_screen_reader
  COMMAND quintavo_own_mounts --tmp ${CMAKE_CURRENT_SOURCE_DIR}/atspi/read-as-screen-reader
          $<TARGET_FILE:quintavo> $<TARGET_FILE:quintavo-admin>)
set_tests_properties(atspi_screen_reader PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  TIMEOUT 120)

# The main window used from the keyboard alone: real key presses through the X server
# (XTest, from Debian's python3-xlib), each focus, selection and page turn heard on
# the accessibility bus.
execute_process(COMMAND /usr/bin/python3 -c "import Xlib.ext.xtest" RESULT_VARIABLE QUINTAVO_PYTHON_XLIB_MISSING
                OUTPUT_QUIET ERROR_QUIET)
if(QUINTAVO_PYTHON_XLIB_MISSING)
  message(FATAL_ERROR "The keyboard test needs Debian's python3-xlib (script/bootstrap installs it).")
endif()
add_test(NAME atspi_keyboard
  COMMAND quintavo_own_mounts --tmp ${QUINTAVO_DBUS_RUN_SESSION} -- ${CMAKE_CURRENT_SOURCE_DIR}/atspi/use-by-keyboard
          $<TARGET_FILE:quintavo> $<TARGET_FILE:quintavo-admin>)
set_tests_properties(atspi_keyboard PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  TIMEOUT 240)
