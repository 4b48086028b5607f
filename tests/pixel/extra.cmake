# The blend tests draw into a DIB from the graphics library.
target_link_libraries(tests_pixel PRIVATE vesk_graphics)
# The transition rasterisers' tests live in the pixel program.
target_link_libraries(tests_pixel PRIVATE vesk_pixel_transitions)
