# The gradient button, its painting and colour schemes, and the dialog base.
quintavo_add_test(test_gradbtn SOURCES test_gradbtn.cpp LIBS quintavo_controls)
quintavo_add_test(test_gradbtn_accessible SOURCES test_gradbtn_accessible.cpp LIBS quintavo_controls)
quintavo_add_test(test_gradbtn_paint SOURCES test_gradbtn_paint.cpp LIBS quintavo_controls)
quintavo_add_test(test_dialogform SOURCES test_dialogform.cpp LIBS quintavo_controls)

# The plugin runs inside Qt Designer's own form editor, which reads and writes the forms.
# Debian's CMake package of the editor's components wants private headers that nothing
# here uses: the library is linked by itself, its public header comes with Qt6::Designer.
find_library(QT6_DESIGNER_COMPONENTS_LIBRARY Qt6DesignerComponents)
if(NOT QT6_DESIGNER_COMPONENTS_LIBRARY)
  message(FATAL_ERROR "The Designer plugin's tests need Qt Designer's form editor components "
    "(libQt6DesignerComponents.so). Install qt6-tools-dev and libqt6opengl6-dev (script/bootstrap does).")
endif()
quintavo_add_test(test_designer_plugin SOURCES test_designer_plugin.cpp
  LIBS quintavo_controls Qt6::UiPlugin Qt6::Designer ${QT6_DESIGNER_COMPONENTS_LIBRARY})
target_compile_definitions(test_designer_plugin PRIVATE
  QUINTAVO_DESIGNER_PLUGIN="$<TARGET_FILE:quintavo_gradbtn_designer>"
  QUINTAVO_DESIGNER_PLUGIN_PATH="${CMAKE_BINARY_DIR}")
add_dependencies(test_designer_plugin quintavo_gradbtn_designer)

# The rule that every one-line box of the program keeps when it gains the focus.
quintavo_add_test(test_select_on_focus SOURCES test_select_on_focus.cpp LIBS quintavo_platform_ui)
