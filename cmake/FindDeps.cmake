# OpenCV core and imgproc only: the full OpenCV package config is not installed.
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OpenCV_CORE_LIB opencv_core REQUIRED)
find_library(OpenCV_IMGPROC_LIB opencv_imgproc REQUIRED)
add_library(tarvik_opencv INTERFACE)
target_include_directories(tarvik_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIR})
target_link_libraries(tarvik_opencv INTERFACE ${OpenCV_IMGPROC_LIB} ${OpenCV_CORE_LIB})

find_path(INIPARSER_INCLUDE_DIR iniparser.h PATH_SUFFIXES iniparser REQUIRED)
find_library(INIPARSER_LIB iniparser REQUIRED)
add_library(tarvik_iniparser INTERFACE)
target_include_directories(tarvik_iniparser SYSTEM INTERFACE ${INIPARSER_INCLUDE_DIR})
target_link_libraries(tarvik_iniparser INTERFACE ${INIPARSER_LIB})

find_path(QWT_INCLUDE_DIR qwt_plot.h PATH_SUFFIXES qwt-qt5 qwt REQUIRED)
find_library(QWT_LIB NAMES qwt-qt5 qwt REQUIRED)
add_library(tarvik_qwt INTERFACE)
target_include_directories(tarvik_qwt SYSTEM INTERFACE ${QWT_INCLUDE_DIR})
target_link_libraries(tarvik_qwt INTERFACE ${QWT_LIB})
