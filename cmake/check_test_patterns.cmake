# Fails when a GoogleTest pattern matches no case of the executable: a case
# renamed out of a pattern would otherwise leave its test running nothing,
# and passing.
# cmake -DEXECUTABLE=<test program> -DPATTERNS=<pattern;...> -P check_test_patterns.cmake
cmake_minimum_required(VERSION 3.25)

set(unmatched "")
foreach(pattern IN LISTS PATTERNS)
  execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests "--gtest_filter=${pattern}"
    OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${errors}")
  endif()
  # Cases are listed indented under their suite.
  if(NOT listed MATCHES "\n  [^ ]")
    list(APPEND unmatched "${pattern}")
  endif()
endforeach()
if(unmatched)
  message(FATAL_ERROR "${EXECUTABLE}: no case matches ${unmatched}")
endif()
