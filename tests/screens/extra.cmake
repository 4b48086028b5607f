# The application object runs inside the program's own entry (WinMain).
target_link_libraries(tests_screens PRIVATE vesk_app)
