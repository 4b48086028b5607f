# vesk_add_suite_tests(TARGET [ENVIRONMENT ...]): one CTest test per suite of a
# GoogleTest program instead of one per test. Under the sanitizers a test
# program takes most of a second to start (mapping and registering its
# globals, the leak scan at exit) while most tests run in milliseconds, so
# starting it once per suite removes most of the run's time. Suites whose name
# ends in "Run" play the whole program for tens of seconds each; they stay one
# test per CTest test and start first, so that two cores share them evenly.
# The list is read from the built program after each link, as
# gtest_discover_tests does.
function(vesk_add_suite_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  # The environment travels to the script with "|" between its entries.
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            "-DTEST_PROGRAM=$<TARGET_FILE:${target}>"
            "-DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            "-DLIST_FILE=${list_file}"
            "-DTEST_ENVIRONMENT=${environment}"
            -P "${PROJECT_SOURCE_DIR}/cmake/test_suites_list.cmake"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  file(WRITE "${include_file}"
       "if(EXISTS \"${list_file}\")\n"
       "  include(\"${list_file}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
