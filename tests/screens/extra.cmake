# The application object runs inside the program's own entry (WinMain).
target_link_libraries(tests_screens PRIVATE vesk_app)
# The demo is played as tools/demogen writes it: written once per build into
# demo-cache/, each run then links or copies it into a folder of its own.
set(VESK_DEMO_CACHE ${CMAKE_CURRENT_BINARY_DIR}/demo-cache)
file(GLOB_RECURSE VESK_DEMO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/*)
add_custom_command(
  OUTPUT ${VESK_DEMO_CACHE}/.written
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VESK_DEMO_CACHE}
  COMMAND demogen ${VESK_DEMO_CACHE}
  COMMAND ${CMAKE_COMMAND} -E touch ${VESK_DEMO_CACHE}/.written
  DEPENDS demogen ${VESK_DEMO_SOURCES}
  COMMENT "Writing the demo for the whole-program tests"
  VERBATIM)
add_custom_target(tests_screens_demo DEPENDS ${VESK_DEMO_CACHE}/.written)
add_dependencies(tests_screens tests_screens_demo)
target_compile_definitions(tests_screens PRIVATE DEMO_CACHE="${VESK_DEMO_CACHE}")
# The demo's colour table: tests find a labelled cell by its name.
target_include_directories(tests_screens PRIVATE ${PROJECT_SOURCE_DIR}/tools)
