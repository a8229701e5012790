# Checks how the test sources wait. ROOTS name every folder that holds test
# code (support library, benchmarks and fuzzers included); a root that does
# not exist is an error, so a moved folder is not skipped in silence.
#
#   cmake -DROOTS="<dir>;<dir>" -P check_test_waits.cmake
#
# Refused:
# - QTest's checking macros (QVERIFY, QCOMPARE, QTRY_...): they report into
#   QTestLib, which a GoogleTest run never reads, so a failed check there passes
#   in silence (testsupport/qt_try.h waits the same way and fails the test).
# - Qt's own waits (QTest::qWait, qWaitFor, qWaitForWindowExposed, ...): they
#   take a count of milliseconds, five seconds where none is given, which does
#   not follow the build. testsupport/qt_wait.h and qt_try.h wrap them.
# - A fixed-time wait (spin, qWait): a test waits for the event it needs. A
#   case whose point is that something does NOT happen in a short time says so
#   with testsupport::holdsFor or stillAfter, whose time is a window the case
#   gives, not a bound on the program's work.
# - A number in the bound of a wait (waitFor, TRY_ASSERT_TRUE/EQ, a
#   process's or a window's waitFor...): the bound is the build's
#   (testsupport::buildBound(), the default) or a named multiple of it.
# - A multiple of the build's bound (`.times(n)`) anywhere but in a constant of
#   its own (`constexpr ... kName = ....times(n);` on one line) with a comment
#   on the line above that gives its reason.
# - A sleep (std::this_thread::sleep_for/_until, QThread::msleep/usleep/sleep,
#   usleep, nanosleep, QTest::qSleep): a sleep waits a fixed time. One that
#   paces the test's own input (a flood sender, a decode made slow on purpose,
#   a window's thread held on purpose) is named in the allowed list with its
#   reason.
# - A number in the bound of another wait: a signal spy's, a thread's or a
#   condition's wait, wait_for, wait_until, a pool's waitForDone, a timer's
#   hasExpired. A zero bound is a look, not a wait.
# - An event loop ended by QTimer::singleShot after a number of milliseconds.
# - A loop whose condition holds a clock (elapsed(), hasExpired, now()) and a
#   number: a wait made by hand with a fixed bound.
#
# ALLOWED (default: test_waits_allowed.txt beside this file) lists the sleeps
# (and a benchmark's loop step) let through, one a line: "<path ending> |
# <the call as written> | <why>".
# An entry that no source takes fails too, so the list stays what is left.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOTS)
  message(FATAL_ERROR "ROOTS is not set")
endif()
if(NOT DEFINED ALLOWED)
  set(ALLOWED "${CMAKE_CURRENT_LIST_DIR}/test_waits_allowed.txt")
endif()

set(allowed_paths "")
set(allowed_calls "")
set(allowed_used "")
if(NOT ALLOWED STREQUAL "")
  if(NOT EXISTS "${ALLOWED}")
    message(FATAL_ERROR "No list of allowed sleeps: ${ALLOWED}")
  endif()
  file(STRINGS "${ALLOWED}" allowed_lines)
  foreach(entry IN LISTS allowed_lines)
    string(STRIP "${entry}" entry)
    if(entry STREQUAL "" OR entry MATCHES "^#")
      continue()
    endif()
    if(NOT entry MATCHES "^([^|]+)[|]([^|]+)[|](.*[^ \t].*)$")
      message(FATAL_ERROR "${ALLOWED}: not '<path ending> | <call> | <why>': ${entry}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" entryPath)
    string(STRIP "${CMAKE_MATCH_2}" entryCall)
    string(REGEX REPLACE "[ \t]+" " " entryCall "${entryCall}")
    list(APPEND allowed_paths "${entryPath}")
    list(APPEND allowed_calls "${entryCall}")
    list(APPEND allowed_used 0)
  endforeach()
endif()

# Whether the allowed list names `call` in `source`; marks the entry used.
macro(sleep_allowed source call out)
  set(${out} FALSE)
  set(entryIndex 0)
  foreach(entryPath IN LISTS allowed_paths)
    list(GET allowed_calls ${entryIndex} entryCall)
    string(LENGTH "${source}" sourceLength)
    string(LENGTH "${entryPath}" pathLength)
    if(sourceLength GREATER_EQUAL pathLength)
      math(EXPR tailAt "${sourceLength} - ${pathLength}")
      string(SUBSTRING "${source}" ${tailAt} -1 tail)
      if(tail STREQUAL entryPath AND "${call}" STREQUAL "${entryCall}")
        set(${out} TRUE)
        list(REMOVE_AT allowed_used ${entryIndex})
        list(INSERT allowed_used ${entryIndex} 1)
      endif()
    endif()
    math(EXPR entryIndex "${entryIndex} + 1")
  endforeach()
endmacro()

# Whether a bound's text holds a number other than a zero.
function(bound_has_number text out)
  string(REGEX REPLACE "(^|[^A-Za-z0-9_.])0+([^0-9A-Za-z_.]|$)" "\\1\\2" text "${text}")
  if(text MATCHES "(^|[^A-Za-z0-9_.])[0-9]")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The wrappers themselves call Qt's waits.
set(wrappers "/testsupport/include/testsupport/qt_(wait|try)\\.h$")

set(found "")
set(checked 0)

# The line of `offset` in `text`, into `out`.
function(line_at text offset out)
  string(SUBSTRING "${text}" 0 ${offset} before)
  string(REGEX REPLACE "[^\n]" "" newlines "${before}")
  string(LENGTH "${newlines}" count)
  math(EXPR count "${count} + 1")
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# The arguments of a call whose opening parenthesis ends right before `text`:
# `args` gets them separated by a line feed (top-level commas only), `consumed`
# the length up to and with the closing parenthesis.
function(call_arguments text args consumed)
  set(depth 1)
  set(at 0)
  set(current "")
  set(all "")
  set(rest "${text}")
  while(NOT rest STREQUAL "")
    string(REGEX MATCH "^[^][(){}\"',]+" plain "${rest}")
    if(NOT plain STREQUAL "")
      string(LENGTH "${plain}" n)
      string(REPLACE "\n" " " spaced "${plain}")
      string(APPEND current "${spaced}")
      math(EXPR at "${at} + ${n}")
      string(SUBSTRING "${rest}" ${n} -1 rest)
      continue()
    endif()
    string(SUBSTRING "${rest}" 0 1 c)
    if(c STREQUAL "\"" OR c STREQUAL "'")
      # A string or character literal, kept whole (a number in it is text).
      string(REGEX MATCH "^${c}([^\\\\${c}]|\\\\.)*${c}" quoted "${rest}")
      if(NOT quoted)
        set(quoted "${c}")
      endif()
      string(LENGTH "${quoted}" n)
      string(APPEND current "\"\"")
      math(EXPR at "${at} + ${n}")
      string(SUBSTRING "${rest}" ${n} -1 rest)
      continue()
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${rest}" 1 -1 rest)
    if(c STREQUAL "(" OR c STREQUAL "[" OR c STREQUAL "{")
      math(EXPR depth "${depth} + 1")
    elseif(c STREQUAL ")" OR c STREQUAL "]" OR c STREQUAL "}")
      math(EXPR depth "${depth} - 1")
      if(depth EQUAL 0)
        break()
      endif()
    elseif(c STREQUAL "," AND depth EQUAL 1)
      string(APPEND all "${current}\n")
      set(current "")
      continue()
    endif()
    string(APPEND current "${c}")
  endwhile()
  string(APPEND all "${current}")
  set(${args} "${all}" PARENT_SCOPE)
  set(${consumed} ${at} PARENT_SCOPE)
endfunction()

foreach(root IN LISTS ROOTS)
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "No such folder of test code: ${root}")
  endif()
  file(GLOB_RECURSE sources "${root}/*.cpp" "${root}/*.cc" "${root}/*.cxx" "${root}/*.h" "${root}/*.hpp")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" lines REGEX "Q(VERIFY|COMPARE|TRY_[A-Z_]+|FAIL|VERIFY2|EXPECT_FAIL)[ \t]*\\(")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND found "${source}: QTest check: ${line}")
    endforeach()
    # The wrappers themselves call Qt's waits; a tool's own program (not its
    # tests) waits on its children as a program does.
    file(RELATIVE_PATH inRoot "${root}" "${source}")
    if(source MATCHES "${wrappers}" OR (root MATCHES "/tools/?$" AND NOT inRoot MATCHES "(^|/)tests/"))
      continue()
    endif()

    file(READ "${source}" text)
    # Line comments go (a comment may name a wait); "://" in a text stays.
    string(REGEX REPLACE "(^|[^:\"])//[^\n]*" "\\1" code "${text}")
    # Semicolons would split the text as a list.
    string(REPLACE ";" "," code "${code}")

    # A multiple of the build's bound: a named constant with its reason.
    set(rest "${text}")
    while(rest MATCHES "([^\n]*)\n([^\n]*\\.times[ \t]*\\()")
      set(above "${CMAKE_MATCH_1}")
      set(line "${CMAKE_MATCH_2}")
      string(FIND "${rest}" "${CMAKE_MATCH_0}" offset)
      string(LENGTH "${CMAKE_MATCH_0}" n)
      math(EXPR offset "${offset} + ${n}")
      string(SUBSTRING "${rest}" ${offset} -1 rest)
      if(NOT above MATCHES "^[ \t]*//" OR NOT line MATCHES "^[ \t]*(static[ \t]+|inline[ \t]+)*constexpr[^=]*[ \t]k[A-Z][A-Za-z0-9_]*[ \t]*=")
        string(STRIP "${line}" line)
        list(APPEND found "${source}: a multiple of the build's bound outside a named constant with its reason: ${line}")
      endif()
    endwhile()

    set(rest "${code}")
    set(done 0)
    while(rest MATCHES "(^|[^A-Za-z0-9_])((QTest::|QThread::|QTimer::|std::this_thread::|::)?(waitForDone|waitFor|waitFor(Finished|Started|ReadyRead|BytesWritten|Connected|Disconnected|NewConnection|WindowExposed|WindowActive)|qWait[A-Za-z]*|TRY_ASSERT_[A-Z]+|spin|sleep_for|sleep_until|msleep|usleep|nanosleep|qSleep|sleep|wait_for|wait_until|wait|hasExpired|singleShot))[ \t\n]*\\(")
      set(name "${CMAKE_MATCH_4}")
      set(call "${CMAKE_MATCH_2}")
      string(FIND "${rest}" "${CMAKE_MATCH_0}" offset)
      string(LENGTH "${CMAKE_MATCH_0}" n)
      math(EXPR offset "${offset} + ${n}")
      string(SUBSTRING "${rest}" ${offset} -1 rest)
      math(EXPR at "${done} + ${offset}")
      # A call is far shorter than this; the window keeps the walk cheap.
      string(SUBSTRING "${rest}" 0 4000 window)
      call_arguments("${window}" args consumed)
      string(SUBSTRING "${rest}" ${consumed} -1 rest)
      math(EXPR done "${at} + ${consumed}")
      string(REPLACE "\n" ", " shown "${args}")
      string(REGEX REPLACE "[ \t\n]+" " " shown "${call}(${shown})")
      string(LENGTH "${shown}" n)
      if(n GREATER 160)
        string(SUBSTRING "${shown}" 0 157 shown)
        string(APPEND shown "...")
      endif()

      set(why "")
      string(REPLACE "\n" ";" argList "${args}")
      if(name MATCHES "^(sleep_for|sleep_until|msleep|usleep|nanosleep|qSleep|sleep)$")
        sleep_allowed("${source}" "${shown}" allowedSleep)
        if(NOT allowedSleep)
          set(why "a sleep waits a fixed time")
        endif()
      elseif(name MATCHES "^(waitForDone|wait_for|wait_until|wait|hasExpired)$")
        # The bound: every argument but a condition given as a lambda.
        set(bound "")
        foreach(arg IN LISTS argList)
          string(STRIP "${arg}" arg)
          if(NOT arg MATCHES "^\\[")
            list(APPEND bound "${arg}")
          endif()
        endforeach()
        bound_has_number("${bound}" numbered)
        if(numbered)
          set(why "a number in the bound (the build's bound, testsupport::buildBound(), or a named multiple of it)")
        endif()
      elseif(name STREQUAL "singleShot")
        list(GET argList 0 first)
        bound_has_number("${first}" numbered)
        set(allowedStep FALSE)
        if(numbered AND args MATCHES "(quit|exit)")
          sleep_allowed("${source}" "${shown}" allowedStep)
        endif()
        if(numbered AND args MATCHES "(quit|exit)" AND NOT allowedStep)
          set(why "an event loop ended after a fixed time (testsupport::waitFor for the event, stillAfter for the case's own window)")
        endif()
      elseif(name MATCHES "^qWait")
        set(why "Qt's wait takes milliseconds (testsupport::waitFor, waitForWindowExposed, waitForWindowActive)")
      elseif(name STREQUAL "spin")
        set(why "a fixed-time wait (wait for the event, or testsupport::holdsFor or stillAfter for what must not happen)")
      else()
        # Which arguments bound the wait: all of a process's or a window's
        # waitFor..., those after the condition (and the expected value) of
        # the others.
        if(name STREQUAL "waitFor" OR name STREQUAL "TRY_ASSERT_TRUE")
          list(LENGTH argList count)
          if(count GREATER 1)
            list(SUBLIST argList 1 -1 bound)
          else()
            set(bound "")
          endif()
        elseif(name STREQUAL "TRY_ASSERT_EQ")
          list(LENGTH argList count)
          if(count GREATER 2)
            list(SUBLIST argList 2 -1 bound)
          else()
            set(bound "")
          endif()
        elseif(name MATCHES "^TRY_")
          set(bound "")
          set(why "not a wait of testsupport/qt_try.h")
        else()
          set(bound "${argList}")
        endif()
        if(bound MATCHES "(^|[^A-Za-z0-9_.])[0-9]")
          set(why "a number in the bound (the build's bound, testsupport::buildBound(), or a named multiple of it)")
        endif()
      endif()
      if(why)
        line_at("${code}" ${at} line)
        list(APPEND found "${source}:${line}: ${why}: ${shown}")
      endif()
    endwhile()

    # A wait made by hand: a loop on a clock against a number. Loop heads
    # stand on one line.
    string(REPLACE "\n" ";" codeLines "${code}")
    set(lineNumber 0)
    foreach(codeLine IN LISTS codeLines)
      math(EXPR lineNumber "${lineNumber} + 1")
      if(NOT codeLine MATCHES "(^|[^A-Za-z0-9_])(while|for)[ \t]*\\((.*)$")
        continue()
      endif()
      set(head "${CMAKE_MATCH_3}")
      if(head MATCHES "(elapsed[ \t]*\\(|hasExpired|now[ \t]*\\(|remainingTime)")
        bound_has_number("${head}" numbered)
        if(numbered)
          string(STRIP "${codeLine}" shownLine)
          list(APPEND found "${source}:${lineNumber}: a loop on a clock against a number (testsupport::waitFor for the event): ${shownLine}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

set(entryIndex 0)
foreach(used IN LISTS allowed_used)
  if(NOT used)
    list(GET allowed_paths ${entryIndex} entryPath)
    list(GET allowed_calls ${entryIndex} entryCall)
    list(APPEND found "${ALLOWED}: an allowed sleep that no source takes: ${entryPath} | ${entryCall}")
  endif()
  math(EXPR entryIndex "${entryIndex} + 1")
endforeach()

if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "Waits the test sources may not take:\n  ${listed}\n"
    "A sleep that paces the test's own input is named in ${ALLOWED} with its reason.")
endif()
message(STATUS "Every wait in ${checked} test sources takes the build's bound")
