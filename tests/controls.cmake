# The gradient button, its painting and colour schemes, and the dialog base.
quintavo_add_test(test_gradbtn SOURCES test_gradbtn.cpp LIBS quintavo_controls)
quintavo_add_test(test_gradbtn_accessible SOURCES test_gradbtn_accessible.cpp LIBS quintavo_controls)
quintavo_add_test(test_gradbtn_paint SOURCES test_gradbtn_paint.cpp LIBS quintavo_controls)
quintavo_add_test(test_dialogform SOURCES test_dialogform.cpp LIBS quintavo_controls)

find_package(Qt6 QUIET COMPONENTS UiPlugin)
if(TARGET quintavo_gradbtn_designer AND TARGET Qt6::UiPlugin)
  quintavo_add_test(test_designer_plugin SOURCES test_designer_plugin.cpp LIBS quintavo_controls Qt6::UiPlugin)
  target_compile_definitions(test_designer_plugin PRIVATE
    QUINTAVO_DESIGNER_PLUGIN="$<TARGET_FILE:quintavo_gradbtn_designer>")
  add_dependencies(test_designer_plugin quintavo_gradbtn_designer)
endif()
