# Fails when the cases a test program lists differ from CASES: the tests made
# from a list read out of the sources would otherwise leave a case the list
# missed (declared over two lines, say) out of every run.
# cmake -DEXECUTABLE=<test program> -DCASES=<Suite.Case;...> -P check_test_cases.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${errors}")
endif()
# Suites start a line ("Suite."), their cases follow indented.
string(REPLACE "\n" ";" lines "${listed}")
set(program "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)")
    list(APPEND program "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
set(missed ${program})
list(REMOVE_ITEM missed ${CASES})
set(gone ${CASES})
list(REMOVE_ITEM gone ${program})
if(missed OR gone)
  message(FATAL_ERROR "${EXECUTABLE}: the cases read from its sources differ from its own list: "
    "not read: ${missed}; not in the program: ${gone} (declare each case on one line: TEST_F(Suite, Case))")
endif()
