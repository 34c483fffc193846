# The windows under real window managers, each run on an X server of its own: openbox,
# which keeps its own title-bar buttons whatever a window asks, and metacity, which drops
# the ones a window leaves out.
find_program(QUINTAVO_WM_XVFB Xvfb REQUIRED)
find_program(QUINTAVO_OPENBOX openbox REQUIRED)
find_program(QUINTAVO_METACITY metacity REQUIRED)
add_library(quintavo_x_test_support STATIC support/x_session.cpp support/x_window_probe.cpp)
target_include_directories(quintavo_x_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(quintavo_x_test_support PUBLIC Qt6::Core PkgConfig::XCB)

quintavo_add_test(test_window_manager SOURCES test_window_manager.cpp
  LIBS quintavo_main_window_fixture quintavo_dialer quintavo_x_test_support Qt6::Network)
set_property(TEST test_window_manager APPEND PROPERTY ENVIRONMENT QUINTAVO_TEST_WINDOW_MANAGER=openbox)
add_test(NAME test_window_manager_metacity COMMAND test_window_manager)
get_test_property(test_window_manager ENVIRONMENT quintavo_wm_environment)
list(FILTER quintavo_wm_environment EXCLUDE REGEX "^QUINTAVO_TEST_WINDOW_MANAGER=")
set_tests_properties(test_window_manager_metacity PROPERTIES
  ENVIRONMENT "${quintavo_wm_environment};QUINTAVO_TEST_WINDOW_MANAGER=metacity" TIMEOUT 600)
# The 480-pixel rule of the main window's first activation, on a screen 480 pixels high.
add_test(NAME test_window_manager_480 COMMAND test_window_manager --gtest_filter=*480*)
set_tests_properties(test_window_manager_480 PROPERTIES
  ENVIRONMENT "${quintavo_wm_environment};QUINTAVO_TEST_WINDOW_MANAGER=openbox;QUINTAVO_TEST_SCREEN=640x480x24"
  TIMEOUT 600)
