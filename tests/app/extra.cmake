# The entry's pieces (WinMain, CMyAppBase) are in their own library.
target_link_libraries(tests_app PRIVATE vesk_app)
