# The test sources name no timed wait: a test waits for the event it needs
# (testsupport/qt_wait.h, qt_try.h), and the few places where a test takes
# time on purpose are named helpers of testsupport/test_pace.h, each with its
# reason. testsupport/ itself is not read: the helpers are where the time is.
#   cmake -DROOTS="<dir>;<dir>" -P check_test_waits.cmake
# ROOTS are the folders of test sources; one that does not exist is an error,
# so a moved folder is not skipped in silence. Comments and string literals
# are not read. Refused:
# - a sleep, a clock, Qt's waits, an event loop a timer may end, a poll;
# - a wait with a time: a timer's single shot after a count, a lock or a
#   semaphore tried for a time, a spy's or a thread's wait given any argument
#   (a condition's wait takes its lock first, and no time);
# - QTest's checks, which report into QTestLib: a GoogleTest run never reads
#   them, so a failed one passes in silence;
# - a multiple of the build's bound (`.times(n)`) anywhere but in a named
#   constant (`constexpr ... kName = ....times(n);`) with its reason on the
#   line above.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOTS)
  message(FATAL_ERROR "ROOTS is not set")
endif()
set(id "[A-Za-z0-9_]")
set(words "sleep|msleep|usleep|nanosleep|sleep_for|sleep_until|qSleep|qWait[A-Za-z]*|wait_for|wait_until|waitForDone|hasExpired|remainingTime|QDeadlineTimer|QEventLoop|QElapsedTimer|elapsed|steady_clock|system_clock|high_resolution_clock|poll|QTRY_[A-Z_]+|QVERIFY2?|QCOMPARE|QFAIL|QEXPECT_FAIL")
set(s "[ \t\n]*")
set(timed "singleShot${s}[(]${s}[^0 \t\n]|tryLock${s}[(]${s}[^) \t\n]|tryAcquire${s}[(][^,)]*,|(\\.|->)${s}wait${s}[(]${s}[^) \t\n]")
set(found "")
set(checked 0)
foreach(root IN LISTS ROOTS)
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "No such folder of test sources: ${root}")
  endif()
  file(GLOB_RECURSE sources "${root}/*.cpp" "${root}/*.h")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(READ "${source}" text)
    # Semicolons and brackets would split the text as a list.
    string(REGEX REPLACE "[][;]" "," code "${text}")
    # String and character literals emptied, then line comments dropped.
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" code "${code}")
    string(REGEX REPLACE "'([^'\\\\\n]|\\\\.)+'" "''" code "${code}")
    string(REGEX REPLACE "//[^\n]*" "" code "${code}")
    set(rest "${code}")
    set(done 0)
    while(rest MATCHES "(^|[^A-Za-z0-9_])(${words})(${id}*)|(${timed})")
      set(word "${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
      set(timedCall "${CMAKE_MATCH_4}")
      string(FIND "${rest}" "${CMAKE_MATCH_0}" offset)
      string(LENGTH "${CMAKE_MATCH_0}" n)
      math(EXPR offset "${offset} + ${n}")
      string(SUBSTRING "${rest}" 0 ${offset} before)
      string(SUBSTRING "${rest}" ${offset} -1 rest)
      string(APPEND done "${before}")
      # A longer name that starts with a banned word is another name; a
      # condition's wait on its lock is no timed wait.
      set(call "${word}${rest}")
      if((timedCall STREQUAL "" AND NOT word MATCHES "^(${words})$") OR call MATCHES "^(\\.|->)${s}wait${s}[(]${s}[A-Za-z0-9_&>.-]*[lL]ock${s}([)]|,${s},)")
        continue()
      endif()
      string(REGEX REPLACE "[^\n]" "" lines "${done}")
      string(LENGTH "x${lines}" line)
      string(REGEX REPLACE "[ \t\n]+" " " word "${word}")
      list(APPEND found "${source}:${line}: ${word}")
    endwhile()
    # A multiple of the build's bound: a named constant with its reason.
    while(text MATCHES "([^\n]*)\n([^\n]*\\.times${s}[(])(.*)$")
      set(above "${CMAKE_MATCH_1}")
      set(line "${CMAKE_MATCH_2}")
      set(text "${CMAKE_MATCH_3}")
      if(NOT above MATCHES "^[ \t]*//" OR NOT line MATCHES "^[ \t]*(static |inline )*constexpr[^=]* k[A-Z]${id}*${s}=")
        string(STRIP "${line}" shown)
        list(APPEND found "${source}: a multiple of the build's bound outside a named constant with its reason: ${shown}")
      endif()
    endwhile()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "Timed waits in the test sources:\n  ${listed}\n"
    "Wait for the event (testsupport/qt_wait.h, qt_try.h); time taken on purpose is a helper of "
    "testsupport/test_pace.h, which says why.")
endif()
message(STATUS "No timed wait in ${checked} test sources")
