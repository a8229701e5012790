# Every source of the application module compiles on its own: the module is
# built in batches (one a folder), where a file may lean on what an earlier
# file of its batch included, declared or brought in with a using-directive.
# Each source is checked for syntax alone, with the flags the batches are
# compiled with (read from compile_commands.json), in parallel through Ninja.
# cmake -DBUILD_DIR=<tree> -DAPP_DIR=<app sources> [-DJOBS=n] [-DSOURCES=a.cpp;b.cpp] [-DCOMPILER=clang++]
#       -P check_sources_alone.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT JOBS)
  set(JOBS 2)
endif()
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(flags "")
foreach(i RANGE ${last})
  string(JSON command GET "${commands}" ${i} command)
  if(command MATCHES " -o app/CMakeFiles/app[.]dir/[^ ]+ -c ")
    set(flags "${command}")
    break()
  endif()
endforeach()
if(flags STREQUAL "")
  message(FATAL_ERROR "no source of the application module in ${BUILD_DIR}/compile_commands.json")
endif()
# The batch's own output and input go; each source takes their place.
string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" flags "${flags}")
string(REGEX REPLACE " -M[DF] [^ ]*| -MT [^ ]+| -MF [^ ]+" "" flags "${flags}")
# Another compiler may check (clang parses these sources in two thirds of
# g++'s time): the batch's compiler, behind a launcher or not, gives way to
# it, and what only code generation reads goes, as do the warnings only g++
# knows.
if(COMPILER)
  string(REGEX REPLACE "^([^ ]*ccache )?[^ ]+" "${COMPILER}" flags "${flags}")
  string(REGEX REPLACE " -(fsanitize|fno-sanitize)[^ ]*| -g[0-9]*| -O[0-9s]?| -Wno-maybe-uninitialized" "" flags
    "${flags}")
endif()

if(NOT SOURCES)
  file(GLOB_RECURSE SOURCES "${APP_DIR}/*.cpp")
  list(FILTER SOURCES EXCLUDE REGEX "^${APP_DIR}/tests/")
  # The first file of a batch follows nothing in it: the build itself has
  # compiled it alone.
  file(GLOB batches "${BUILD_DIR}/app/CMakeFiles/app.dir/Unity/*.cxx")
  foreach(batch IN LISTS batches)
    file(STRINGS "${batch}" first REGEX "^#include \"" LIMIT_COUNT 1)
    if(first MATCHES "^#include \"(.+)\"$")
      list(REMOVE_ITEM SOURCES "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
set(work "${BUILD_DIR}/sources-alone")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
string(REPLACE "$" "$$" ninja_flags "${flags}")
set(ninja "rule alone\n  command = ${ninja_flags} -fsyntax-only $in && : > $out\n  description = alone $in\n")
set(index 0)
foreach(source IN LISTS SOURCES)
  string(REPLACE " " "$ " escaped "${source}")
  string(APPEND ninja "build ${index}.ok: alone ${escaped}\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${work}/build.ninja" "${ninja}")
list(LENGTH SOURCES n)
message("Compiling ${n} sources of the application module one by one")
execute_process(COMMAND ninja -C "${work}" -k 0 -j ${JOBS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a source of the application module does not compile on its own (above)")
endif()
