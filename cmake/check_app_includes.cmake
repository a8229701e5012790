# Checks that no source of the application includes a header of a part it
# must not reach: each part of app/ builds on the parts below it, never on one
# above (the README.md of each part says what it may include).
#
#   cmake -DAPP_DIR=<app folder> -P check_app_includes.cmake
#
# Fails, listing every include that goes the wrong way.
#
# An include counts for the part its header lies in, found as the compiler
# finds it: a quoted include in the including file's folder first, then, like
# an angle-bracket one, under the application's include roots. "../pages/x.h"
# written in pdf/ therefore reaches pages/, and "widget/x.h" written in utils/
# reaches utils/widget/ when that header is there. Headers that resolve outside
# app/ (the system's, Qt's, the libraries') belong to no part.

cmake_minimum_required(VERSION 3.25)

if(NOT APP_DIR)
  message(FATAL_ERROR "APP_DIR is not set")
endif()
# With its trailing slash, given or not.
cmake_path(SET app_dir NORMALIZE "${APP_DIR}/")

# The include roots of the application target, in its order (app/CMakeLists.txt).
set(include_roots "${app_dir}include" "${app_dir}")

# A part (folder under app/) and the parts it must not include.
# (Commas: a semicolon would split the rule.)
set(rules
  "cfg|pages,pdf,charts,data,network_device,setting,widget,devices"
  "native|pages,pdf,charts,data,network_device,setting,widget,devices"
  "utils|pages,pdf,charts,data,network_device,setting,widget,cfg,devices"
  "devices|pages,pdf,charts,data,network_device,setting,widget"
  "charts|pages,pdf,data,network_device,setting,widget"
  "data|pages,pdf,charts,network_device,setting,widget"
  "pdf|pages,network_device,setting,widget"
  "widget|pages,pdf,charts,data,network_device,setting,devices"
  "network_device|pages,pdf,charts,setting"
  "setting|pages,pdf,charts"
)

# The part of app/ that `path` (absolute, normalised) lies in; empty outside
# app/ and for the files at its top.
function(part_of path out)
  cmake_path(IS_PREFIX app_dir "${path}" inside)
  set(part "")
  if(inside)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${app_dir}" OUTPUT_VARIABLE relative)
    string(FIND "${relative}" "/" slash)
    if(slash GREATER 0)
      string(SUBSTRING "${relative}" 0 ${slash} part)
    endif()
  endif()
  set(${out} "${part}" PARENT_SCOPE)
endfunction()

# The part an include of `source` reaches. `kind` is the opening delimiter.
# A quoted header that is nowhere (only in a planted tree: the build would
# fail) is read as written: from the including folder when it starts with a
# dot, from app/ otherwise.
function(resolve_include source kind header out)
  cmake_path(GET source PARENT_PATH folder)
  set(candidates "")
  if(kind STREQUAL "\"")
    list(APPEND candidates "${folder}")
  endif()
  list(APPEND candidates ${include_roots})
  set(found "")
  foreach(base IN LISTS candidates)
    cmake_path(APPEND base "${header}" OUTPUT_VARIABLE candidate)
    cmake_path(NORMAL_PATH candidate)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      set(found "${candidate}")
      break()
    endif()
  endforeach()
  if(NOT found AND kind STREQUAL "\"")
    if(header MATCHES "^\\.")
      cmake_path(APPEND folder "${header}" OUTPUT_VARIABLE found)
    else()
      cmake_path(APPEND app_dir "${header}" OUTPUT_VARIABLE found)
    endif()
    cmake_path(NORMAL_PATH found)
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(reached_part source kind header out)
  resolve_include("${source}" "${kind}" "${header}" found)
  set(part "")
  if(found)
    part_of("${found}" part)
  endif()
  set(${out} "${part}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 part)
  list(GET fields 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  file(GLOB_RECURSE sources "${app_dir}${part}/*.h" "${app_dir}${part}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"[^\"]*\"|<[^>]*>)")
        continue()
      endif()
      set(written "${CMAKE_MATCH_1}")
      string(SUBSTRING "${written}" 0 1 kind)
      string(LENGTH "${written}" length)
      math(EXPR length "${length} - 2")
      string(SUBSTRING "${written}" 1 ${length} header)
      reached_part("${source}" "${kind}" "${header}" target)
      if(target AND target IN_LIST forbidden)
        file(RELATIVE_PATH shown "${app_dir}" "${source}")
        list(APPEND violations "${shown}: ${written} (${part}/ may not include ${target}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

# The base library app_base (its sources are listed in app/CMakeLists.txt):
# its files include of the application only the base's own headers and
# headers without a source, so that whatever links the base alone (the Word
# builder) finds every symbol.
if(EXISTS "${app_dir}CMakeLists.txt")
  file(READ "${app_dir}CMakeLists.txt" app_lists)
  if(app_lists MATCHES "set\\(APP_BASE_SOURCES([^)]*)\\)")
    string(REGEX REPLACE "[ \t\r\n]+" ";" base_sources "${CMAKE_MATCH_1}")
    list(FILTER base_sources INCLUDE REGEX "[.]cpp$")
    set(base_files "")
    foreach(base IN LISTS base_sources)
      string(REGEX REPLACE "[.]cpp$" ".h" base_header "${base}")
      list(APPEND base_files "${app_dir}${base}" "${app_dir}${base_header}")
    endforeach()
    foreach(source IN LISTS base_files)
      if(NOT EXISTS "${source}")
        continue()
      endif()
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
          continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        resolve_include("${source}" "\"" "${header}" found)
        if(NOT found)
          continue()
        endif()
        string(REGEX REPLACE "[.]h$" ".cpp" found_source "${found}")
        if(EXISTS "${found_source}" AND NOT found IN_LIST base_files)
          file(RELATIVE_PATH shown "${app_dir}" "${source}")
          list(APPEND violations "${shown}: \"${header}\" (app_base may not include a header whose source lies outside it)")
        endif()
      endforeach()
    endforeach()
  endif()
endif()

if(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "Includes that go the wrong way:\n  ${listed}")
endif()
message(STATUS "Every include of ${APP_DIR} goes the right way")
