# Start-up time, measured from outside the program by bench/startup/measure-startup:
# a bare Qt window as the floor, and the probe that starts a program and waits on the
# X server for its window to be mapped and painted.
if(QUINTAVO_BENCH)
  find_package(X11 REQUIRED)
  add_executable(quintavo_bare_window startup/bare_window.cpp)
  target_link_libraries(quintavo_bare_window PRIVATE Qt6::Widgets)
  add_executable(quintavo_startup_probe startup/startup_probe.cpp)
  target_link_libraries(quintavo_startup_probe PRIVATE X11::X11)
  set_target_properties(quintavo_startup_probe PROPERTIES AUTOMOC OFF)
endif()
