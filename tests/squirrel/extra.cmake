# The conformance scripts and the instruction-form check once more, through the
# interpreter built without its superinstructions: both forms must give the
# same outputs. Only the interpreter and these two files are built twice.
add_executable(tests_squirrel_plain ${dir}/conformance_test.cpp ${dir}/instruction_forms_test.cpp
               ${PROJECT_SOURCE_DIR}/tools/writers/read_file.cpp)
target_link_libraries(tests_squirrel_plain PRIVATE vesk_squirrel_plain GTest::gtest_main)
target_include_directories(tests_squirrel_plain PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_compile_definitions(tests_squirrel_plain PRIVATE VESK_TEST_DATA_DIR="${dir}")
if(VESK_SANITIZE)
  vesk_add_suite_tests(tests_squirrel_plain)
else()
  gtest_discover_tests(tests_squirrel_plain DISCOVERY_TIMEOUT 60)
endif()
