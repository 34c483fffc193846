# The artwork: resources, ruled paper, start-up sound, icon placement and a
# generator that gives the same bytes on every run.
quintavo_add_test(test_assets SOURCES test_assets.cpp LIBS quintavo_assets)
add_dependencies(test_assets quintavo_draw_assets)
target_compile_definitions(test_assets PRIVATE
  QUINTAVO_ASSETS_SOURCE="${PROJECT_SOURCE_DIR}/assets"
  QUINTAVO_DRAW_ASSETS="$<TARGET_FILE:quintavo_draw_assets>")
