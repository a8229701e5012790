# Checks that no source of the application includes a header of a part it
# must not reach: each part of app/ builds on the parts below it, never on one
# above (the README.md of each part says what it may include).
#
#   cmake -DAPP_DIR=<app folder> -P check_app_includes.cmake
#
# Fails, listing every include that goes the wrong way.

if(NOT APP_DIR)
  message(FATAL_ERROR "APP_DIR is not set")
endif()

# A part (folder under app/) and the include prefixes it must not use.
# (Commas: a semicolon would split the rule.)
set(rules
  "cfg|pages/,pdf/,charts/,data/,network_device/,setting/,widget/,devices/"
  "native|pages/,pdf/,charts/,data/,network_device/,setting/,widget/,devices/"
  "utils|pages/,pdf/,charts/,data/,network_device/,setting/,widget/"
  "devices|pages/,pdf/,charts/,data/,network_device/,setting/,widget/"
  "charts|pages/,pdf/,data/,network_device/,setting/,widget/"
  "data|pages/,pdf/,charts/,network_device/,setting/,widget/"
  "pdf|pages/,network_device/,setting/,widget/"
  "widget|pages/,pdf/,charts/,data/,network_device/,setting/,devices/"
  "network_device|pages/,pdf/,charts/,setting/"
  "setting|pages/,pdf/,charts/"
)

set(violations "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 part)
  list(GET parts 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  file(GLOB_RECURSE sources "${APP_DIR}/${part}/*.h" "${APP_DIR}/${part}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      foreach(prefix IN LISTS forbidden)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH shown "${APP_DIR}" "${source}")
          list(APPEND violations "${shown}: \"${header}\" (${part}/ may not include ${prefix})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "Includes that go the wrong way:\n  ${listed}")
endif()
message(STATUS "Every include of ${APP_DIR} goes the right way")
