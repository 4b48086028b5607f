# The entry's pieces (WinMain, CMyAppBase) are in their own library.
target_link_libraries(tests_app PRIVATE vesk_app)
# Some tests run the program itself (signals, exit statuses, messages).
add_dependencies(tests_app vesk)
target_compile_definitions(tests_app PRIVATE VESK_PROGRAM="$<TARGET_FILE:vesk>")
# A game folder as a maker starts it: the demo as tools/demogen writes it.
add_dependencies(tests_app demogen)
target_compile_definitions(tests_app PRIVATE DEMOGEN_PROGRAM="$<TARGET_FILE:demogen>")
