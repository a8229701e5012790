# Every source of the application module compiles on its own: the module is
# built in batches (one a folder), where a file may lean on what an earlier
# file of its batch included, declared or brought in with a using-directive.
# Each source is checked for syntax alone by the tree's compiler, with the
# flags the batches are compiled with (read from compile_commands.json) and
# the precompiled header the build made for them, in parallel through Ninja.
# cmake -DBUILD_DIR=<tree> -DAPP_DIR=<app sources> -DPCH=<header> [-DJOBS=n] [-DSOURCES=a.cpp;b.cpp]
#       [-DCOMPILER=g++ -DPROGRAM_OBJECTS=<list>] -P check_sources_alone.cmake
# With the project's other compiler (the sanitizer trees build with clang,
# the program's own builds with g++), the check is what the other builds
# compile: the module's batches as the build makes them, and every other
# source of the program (libraries, host, Word builder), each with its own
# flags. The program's object folders come from the build's own targets
# (PROGRAM_OBJECTS, written at configure time by cmake/ProgramObjects.cmake),
# so a library the program comes to link is checked too. Whether a source
# stands alone does not depend on the compiler, and the tree's compiler
# checks that in a fraction of g++'s time.
cmake_minimum_required(VERSION 3.25)

if(NOT JOBS)
  set(JOBS 2)
endif()
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

# A compile command made fit to check one source: the output, the input and
# the dependency files go; with another compiler, the tree's compiler gives
# way to it, and the tree's precompiled header goes with what only code
# generation reads, the warnings only g++ knows and the options only clang
# reads.
function(checked_flags command out)
  string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" command "${command}")
  string(REGEX REPLACE " -M[DF] [^ ]*| -MT [^ ]+| -MF [^ ]+" "" command "${command}")
  if(COMPILER)
    string(REGEX REPLACE " -Winvalid-pch| -Xclang -include-pch -Xclang [^ ]+| -Xclang -include -Xclang [^ ]+| -include [^ ]+"
      "" command "${command}")
    string(REGEX REPLACE "^([^ ]*ccache )?[^ ]+" "${COMPILER}" command "${command}")
    string(REGEX REPLACE " -(fsanitize|fno-sanitize)[^ ]*| -g[0-9]*| -O[0-9s]?| -Wno-maybe-uninitialized| -Xclang [^ ]+"
      "" command "${command}")
    # Each compiler names its own OpenMP runtime.
    string(REGEX REPLACE " -fopenmp=[^ ]+" " -fopenmp" command "${command}")
    # g++ collects its garbage less often (a tenth of its time on a batch),
    # for some tens of megabytes more a process.
    if(NOT COMPILER MATCHES "clang")
      string(APPEND command " --param ggc-min-expand=100 --param ggc-min-heapsize=1048576")
    endif()
  endif()
  set(${out} "${command}" PARENT_SCOPE)
endfunction()

# The object folders of the program but the module's own (its batches are
# taken below), as one alternation.
set(program_folders "")
if(COMPILER)
  if(NOT PROGRAM_OBJECTS OR NOT EXISTS "${PROGRAM_OBJECTS}")
    message(FATAL_ERROR "no list of the program's object folders (PROGRAM_OBJECTS=${PROGRAM_OBJECTS})")
  endif()
  file(STRINGS "${PROGRAM_OBJECTS}" folders)
  list(REMOVE_ITEM folders "app/CMakeFiles/app.dir")
  foreach(folder IN LISTS folders)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" folder "${folder}")
    list(APPEND program_folders "${folder}")
  endforeach()
  if(program_folders STREQUAL "")
    message(FATAL_ERROR "the list ${PROGRAM_OBJECTS} names no object folder beside the module's")
  endif()
  list(JOIN program_folders "|" program_folders)
endif()

set(flags "")
set(others "")
foreach(i RANGE ${last})
  string(JSON command GET "${commands}" ${i} command)
  if(flags STREQUAL "" AND command MATCHES " -o app/CMakeFiles/app[.]dir/[^ ]+ -c ")
    checked_flags("${command}" flags)
  elseif(COMPILER AND command MATCHES " -o (${program_folders})/[^ ]+ -c ")
    string(JSON file GET "${commands}" ${i} file)
    checked_flags("${command}" other)
    # A library the tree compiles in batches: its sources, one by one, as the
    # program's own builds compile them.
    if(command MATCHES " -o [^ ]+/Unity/[^ ]+ -c ")
      file(STRINGS "${file}" batched REGEX "^#include \"")
      if(batched STREQUAL "")
        message(FATAL_ERROR "the batch ${file} includes no source")
      endif()
      foreach(line IN LISTS batched)
        string(REGEX REPLACE "^#include \"(.+)\"$" "\\1" source "${line}")
        list(APPEND others "${other} -fsyntax-only ${source}")
      endforeach()
    else()
      list(APPEND others "${other} -fsyntax-only ${file}")
    endif()
  endif()
endforeach()
if(flags STREQUAL "")
  message(FATAL_ERROR "no source of the application module in ${BUILD_DIR}/compile_commands.json")
endif()

if(COMPILER)
  # The batches, in the order of the tree's commands; the sources they take
  # in are the tree's own.
  set(SOURCES "")
  foreach(i RANGE ${last})
    string(JSON command GET "${commands}" ${i} command)
    if(command MATCHES " -o app/CMakeFiles/app[.]dir/Unity/[^ ]+ -c ")
      string(JSON file GET "${commands}" ${i} file)
      list(APPEND SOURCES "${file}")
    endif()
  endforeach()
  if(SOURCES STREQUAL "")
    message(FATAL_ERROR "no batch of the application module in ${BUILD_DIR}/compile_commands.json")
  endif()
elseif(NOT SOURCES)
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
# Each check in a folder of its own: the two run side by side.
if(COMPILER)
  set(work "${BUILD_DIR}/sources-other-compiler")
else()
  set(work "${BUILD_DIR}/sources-alone")
endif()
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

# The module's precompiled header: the tree's own, which the build made with
# these very flags, or, for another compiler, made once by it (g++ finds it
# beside the header it is told to include, clang is given the file).
set(use_pch "")
set(after_pch "")
string(REPLACE "$" "$$" ninja_flags "${flags}")
set(ninja "rule alone\n  command = ${ninja_flags} $pch -fsyntax-only $in && : > $out\n  description = alone $in\n")
string(APPEND ninja "rule other\n  command = $cmd && : > $out\n  description = $out\n")
if(COMPILER)
  file(MAKE_DIRECTORY "${work}/pch")
  get_filename_component(pch_name "${PCH}" NAME)
  file(COPY "${PCH}" DESTINATION "${work}/pch")
  set(pch_header "${work}/pch/${pch_name}")
  if(COMPILER MATCHES "clang")
    set(pch_out "${pch_header}.pch")
    set(use_pch "-include-pch ${pch_out}")
  else()
    set(pch_out "${pch_header}.gch")
    set(use_pch "-include ${pch_header} -Winvalid-pch")
  endif()
  set(after_pch " || pch.ok")
  string(APPEND ninja "rule pch\n  command = ${ninja_flags} -x c++-header $in -o ${pch_out} && : > $out\n  description = precompile $in\n")
  string(APPEND ninja "build pch.ok: pch ${pch_header}\n")
endif()
set(index 0)
foreach(source IN LISTS SOURCES)
  string(REPLACE " " "$ " escaped "${source}")
  string(APPEND ninja "build ${index}.ok: alone ${escaped}${after_pch}\n  pch = ${use_pch}\n")
  math(EXPR index "${index} + 1")
endforeach()
foreach(other IN LISTS others)
  string(REPLACE "$" "$$" other "${other}")
  string(APPEND ninja "build ${index}.ok: other\n  cmd = ${other}\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${work}/build.ninja" "${ninja}")
list(LENGTH SOURCES n)
list(LENGTH others n_others)
if(COMPILER)
  message("Compiling the ${n} batches of the application module (${flags})")
else()
  message("Compiling ${n} sources of the application module one by one (${flags})")
endif()
if(COMPILER AND n_others EQUAL 0)
  message(FATAL_ERROR "no compile command in ${BUILD_DIR}/compile_commands.json comes from the object folders of ${PROGRAM_OBJECTS}")
endif()
if(n_others GREATER 0)
  list(JOIN folders ", " listed)
  message("and ${n_others} other sources of the program with the same compiler (from ${listed})")
endif()
execute_process(COMMAND ninja -C "${work}" -k 0 -j ${JOBS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  if(COMPILER)
    message(FATAL_ERROR "a source of the program does not compile with ${COMPILER} (above)")
  endif()
  message(FATAL_ERROR "a source of the program does not compile on its own (above)")
endif()
