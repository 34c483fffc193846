# One paint of the gradient button in each gradient style, on the standard dialog
# button's face and on a large one.
if(QUINTAVO_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_gradbtn bench_gradbtn.cpp)
  target_link_libraries(bench_gradbtn PRIVATE quintavo_controls benchmark::benchmark)
endif()
