# Sanitizer trees instrument every object of the project, with line tables
# only: full debug information on instrumented code doubles the build and
# adds nothing to a report's stack. The address tree builds at -O1, as its
# tests run every part of the program; the thread tree, which runs few tests,
# at -O0, which builds in two thirds of the time. Undefined behaviour ends the
# program at its first report, as address faults do, whatever the options of
# the run. The instrumentation misleads GCC's may-be-uninitialised analysis
# (std::optional members), which the plain builds keep; clang has no such
# warning. The thread tree's code knows it is one by TARVIK_TSAN_BUILD (the
# hand-offs it marks, the tests' bounds): GCC names the instrumentation by a
# macro, clang 14 by a feature test that GCC 12 cannot read.
if(TARVIK_SANITIZE AND TARVIK_TSAN)
  message(FATAL_ERROR "TARVIK_SANITIZE and TARVIK_TSAN need trees of their own")
endif()
if(TARVIK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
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
endfunction()

# One test executable per area; every test case is registered with CTest.
# TIMING names the cases (regular expressions over "Suite.Case") whose result
# depends on the machine's speed: they carry the label "timing", the only
# tests that the gate tries a second time on a busy machine.
function(tarvik_add_test_executable name)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "SOURCES;LIBS;TIMING" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tarvik_target_defaults(${name})
  if(TARVIK_SANITIZE)
    # Still instrumented for addresses, but not optimised and without the
    # undefined-behaviour checks: the tests' own code is heavy to build
    # (assertion macros; those checks add a third to its build) and light to
    # run, and the code under test keeps every check.
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Long end-to-end runs carry their own limit over the run's default.
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  # CTest starts the costly cases first, so that they do not run alone at
  # the end of a run (a fresh tree has no record of earlier times). Costly
  # cases ask for no more than one processor: CTest holds back a case that
  # needs more until that many are free, which puts it at the end.
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${TARVIK_BIN_DIR}
    PROPERTIES ${properties}
    TEST_LIST ${name}_TESTS
    XML_OUTPUT_DIR ${TARVIK_TEST_RESULTS_DIR}/${name}
    DISCOVERY_TIMEOUT 60)
  if(ARG_TIMING)
    # The cases are known only once discovered: CTest labels them after
    # reading the list that discovery wrote.
    list(JOIN ARG_TIMING "|" pattern)
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_timing.cmake)
    file(WRITE ${label_file}
      "foreach(t IN LISTS ${name}_TESTS)\n"
      "  if(t MATCHES \"^(${pattern})$\")\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES LABELS timing)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()
