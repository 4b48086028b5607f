# The blend tests draw into a DIB from the graphics library.
target_link_libraries(tests_pixel PRIVATE vesk_graphics)
