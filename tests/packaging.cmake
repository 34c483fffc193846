# The installation: this build installed into a temporary prefix, the tree checked,
# the desktop entry and AppStream data validated, and the installed quintavo command
# started once for a new user. It needs every shipped program built, as a full build
# leaves them; the Debian package is checked by packaging/test-install by hand.
# The program it starts takes the single-instance lock: the run has a /tmp of its own, as
# the tests marked PRIVATE_TMP have.
add_test(NAME packaging_install
  COMMAND quintavo_own_mounts --tmp ${PROJECT_SOURCE_DIR}/packaging/test-install --tree-only ${CMAKE_BINARY_DIR})
set_tests_properties(packaging_install PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  TIMEOUT 120)
