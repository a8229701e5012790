# Fails on QTest's checking macros (QVERIFY, QCOMPARE, QTRY_...) in the
# GoogleTest sources: they report into QTestLib, which a GoogleTest run never
# reads, so a failed check there passes in silence. testsupport/qt_try.h
# waits the same way and fails the test. ROOTS name every folder that holds
# test code (support library, benchmarks and fuzzers included); a root that
# does not exist is an error, so a moved folder is not skipped in silence.
#
#   cmake -DROOTS="<dir>;<dir>" -P check_test_waits.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT ROOTS)
  message(FATAL_ERROR "ROOTS is not set")
endif()

set(found "")
foreach(root IN LISTS ROOTS)
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "No such folder of test code: ${root}")
  endif()
  file(GLOB_RECURSE sources "${root}/*.cpp" "${root}/*.cc" "${root}/*.cxx" "${root}/*.h" "${root}/*.hpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "Q(VERIFY|COMPARE|TRY_[A-Z_]+|FAIL|VERIFY2|EXPECT_FAIL)[ \t]*\\(")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND found "${source}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "QTest checks in GoogleTest sources (use testsupport/qt_try.h):\n  ${listed}")
endif()
message(STATUS "No QTest checks in the GoogleTest sources")
