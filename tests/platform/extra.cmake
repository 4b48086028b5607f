# The window and presenter tests drive SDL directly (events in, window size
# and title out), the one test program allowed to see the back-end.
target_link_libraries(tests_platform PRIVATE PkgConfig::SDL2)
