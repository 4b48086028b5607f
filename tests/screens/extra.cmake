# The application object runs inside the program's own entry (WinMain).
target_link_libraries(tests_screens PRIVATE vesk_app)
# The demo is played as tools/demogen writes it.
add_dependencies(tests_screens demogen)
target_compile_definitions(tests_screens PRIVATE DEMOGEN_PROGRAM="$<TARGET_FILE:demogen>")
# The demo's colour table: tests find a labelled cell by its name.
target_include_directories(tests_screens PRIVATE ${PROJECT_SOURCE_DIR}/tools)
