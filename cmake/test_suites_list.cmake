# Writes the CTest file of one test program, one test per suite (see
# test_suites.cmake). Run as a script: TEST_PROGRAM, WORKING_DIR, LIST_FILE,
# TEST_ENVIRONMENT (entries apart by "|").
execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# A line "Suite." (maybe followed by "  # TypeParam = ...") opens a suite; the
# lines under it, indented by two spaces, are its tests.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    list(LENGTH suites count)
    set(tests_${count} "")
  elseif(line MATCHES "^  ([^ #]+)" AND count GREATER 0)
    list(APPEND tests_${count} "${CMAKE_MATCH_1}")
  endif()
endforeach()

string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
set(out "")
macro(add_one name filter cost)
  string(APPEND out
    "add_test([==[${name}]==] \"${TEST_PROGRAM}\" [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIR}\" "
    "ENVIRONMENT [==[${environment}]==] COST ${cost})\n")
endmacro()
set(index 0)
foreach(suite IN LISTS suites)
  math(EXPR index "${index} + 1")
  list(LENGTH tests_${index} tests_in_suite)
  if(tests_in_suite EQUAL 0)
    continue()
  endif()
  if(suite MATCHES "Run$")
    foreach(test IN LISTS tests_${index})
      add_one("${suite}.${test}" "${suite}.${test}" 1000)
    endforeach()
  else()
    add_one("${suite}" "${suite}.*" ${tests_in_suite})
  endif()
endforeach()
file(WRITE "${LIST_FILE}" "${out}")
