# The tools are tested as their users run them.
add_dependencies(tests_tools pak sq demogen talkc)
target_compile_definitions(tests_tools PRIVATE PAK_PROGRAM="$<TARGET_FILE:pak>" SQ_PROGRAM="$<TARGET_FILE:sq>"
                                               DEMOGEN_PROGRAM="$<TARGET_FILE:demogen>"
                                               TALKC_PROGRAM="$<TARGET_FILE:talkc>"
                                               VESK_DEMO_DIR="${PROJECT_SOURCE_DIR}/demo")
# The layering check of ./check, run on fixture trees.
target_compile_definitions(tests_tools PRIVATE LAYERS_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/layers")
# The demo's colour table names files demogen writes.
target_include_directories(tests_tools PRIVATE ${PROJECT_SOURCE_DIR}/tools)
