# Sanitizer trees instrument every object of the project, with line tables
# only: full debug information on instrumented code doubles the build and
# adds nothing to a report's stack. The address tree builds at -O1, as its
# tests run every part of the program (the module itself and the code that
# drives the tests at -O0, see app/ and below); the thread tree, which runs
# few tests, at -O0, which builds in two thirds of the time. Undefined
# behaviour ends the program at its first report, as address faults do,
# whatever the options of the run. The instrumentation misleads GCC's may-be-uninitialised analysis
# (std::optional members), which the plain builds keep; clang has no such
# warning. Each tree's code knows it by TARVIK_ASAN_BUILD or TARVIK_TSAN_BUILD
# (the hand-offs it marks, the tests' bounds): GCC names the instrumentation by
# a macro, clang 14 by a feature test that GCC 12 cannot read.
if(TARVIK_SANITIZE AND TARVIK_TSAN)
  message(FATAL_ERROR "TARVIK_SANITIZE and TARVIK_TSAN need trees of their own")
endif()
if(TARVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_compile_definitions(TARVIK_ASAN_BUILD)
  add_link_options(-fsanitize=address,undefined)
elseif(TARVIK_TSAN)
  add_compile_options(-fsanitize=thread -O0 -g1)
  add_compile_definitions(TARVIK_TSAN_BUILD)
  add_link_options(-fsanitize=thread)
endif()

# Warnings shared by every target of the project.
function(tarvik_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Code that only drives the code under test (tests, their fixtures and
# sample writers, the fuzz replay, the benchmarks' loops): in the address
# tree still instrumented for addresses, but not optimised and without the
# undefined-behaviour checks. It is heavy to build (assertion macros, Qt and
# the module's headers; those checks add a third to its build) and light to
# run, and the code under test keeps every check.
function(tarvik_driver_code target)
  if(TARVIK_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# In the sanitizer trees a library of the program compiles in batches: most of
# a source's time goes to the headers, parsed once a batch this way. Its own
# builds compile each source alone, and so does the gate's check with the
# program's compiler (app_sources_other_compiler), which takes a batch's
# sources one by one.
function(tarvik_sanitizer_batches target)
  if(TARVIK_SANITIZE OR TARVIK_TSAN)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()

# A shared library built from an object library, so that tests can link the
# same objects and reach classes that the library does not export.
function(tarvik_add_shared_library name)
  cmake_parse_arguments(ARG "" "DEFINE" "SOURCES" ${ARGN})
  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  tarvik_target_defaults(${name}_objects)
  set_target_properties(${name}_objects PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${name}_objects PUBLIC ${ARG_DEFINE})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  tarvik_target_defaults(${name})
  tarvik_sanitizer_batches(${name}_objects)
endfunction()

# The long runs' own bounds (the tour, the compile checks, the benchmarks'
# single runs) stretch as the gate's default bound does: test.sh gives the
# share, in percent, from how busy the gate's processors were before it began.
set(TARVIK_TEST_TIMEOUT_PERCENT 100 CACHE STRING "Bounds on long test runs, in percent of their plain value")
math(EXPR TARVIK_LONG_TIMEOUT "1500 * ${TARVIK_TEST_TIMEOUT_PERCENT} / 100")
math(EXPR TARVIK_BENCH_TIMEOUT "900 * ${TARVIK_TEST_TIMEOUT_PERCENT} / 100")

# One test executable per area, run by CTest in a few shards (GoogleTest's
# sharding): one process per case cost a start-up each, three times the work
# of the cases themselves under the sanitizers.
#   TIMING    GoogleTest patterns ("Suite.Case", "Suite.*") of the cases whose
#             result depends on the machine's speed: each pattern runs as a
#             test of its own, labelled "timing", the only tests that the gate
#             tries a second time on a busy machine. A pattern must match a
#             case: the build lists them and fails on one that matches none.
#   ELSEWHERE patterns of cases that other tests of the tree run (under other
#             settings): the shards leave them out.
#   SHARDS    processes the other cases are spread over (2 unless given).
function(tarvik_add_test_executable name)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST;SHARDS" "SOURCES;LIBS;TIMING;ELSEWHERE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tarvik_target_defaults(${name})
  tarvik_driver_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The sources of a test program compile in batches: each parses the same
  # headers (Qt, GoogleTest, the module's) for most of its time. Within a
  # batch every source reads as a header to GCC, which then flags the
  # fixtures of anonymous namespaces that only a header should not use.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  set(results ${TARVIK_TEST_RESULTS_DIR}/${name})
  set(properties "")
  # Long end-to-end runs carry their own limit over the run's default.
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  # CTest starts the costly tests first, so that they do not run alone at
  # the end of a run (a fresh tree has no record of earlier times). Costly
  # tests ask for no more than one processor: CTest holds back a test that
  # needs more until that many are free, which puts it at the end.
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  set(shards 2)
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  set(left_out ${ARG_TIMING} ${ARG_ELSEWHERE})
  set(filter "")
  if(left_out)
    list(JOIN left_out ":" left_out)
    set(filter "--gtest_filter=-${left_out}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}_${index} COMMAND ${name} --gtest_brief=1 ${filter}
      WORKING_DIRECTORY ${TARVIK_BIN_DIR})
    set_tests_properties(${name}_${index} PROPERTIES ${properties} ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};GTEST_OUTPUT=xml:${results}/shard${index}.xml")
  endforeach()
  set(index 0)
  foreach(pattern IN LISTS ARG_TIMING)
    add_test(NAME ${name}_timing${index} COMMAND ${name} --gtest_brief=1 --gtest_filter=${pattern}
      WORKING_DIRECTORY ${TARVIK_BIN_DIR})
    set_tests_properties(${name}_timing${index} PROPERTIES ${properties} LABELS timing ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_OUTPUT=xml:${results}/timing${index}.xml")
    math(EXPR index "${index} + 1")
  endforeach()
  if(ARG_TIMING)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${name}> "-DPATTERNS=${ARG_TIMING}"
              -P ${PROJECT_SOURCE_DIR}/cmake/check_test_patterns.cmake
      WORKING_DIRECTORY ${TARVIK_BIN_DIR}
      VERBATIM)
  endif()
endfunction()
