# Debian splits OpenCV into one package per module, and only the package that
# pulls in every module ships OpenCVConfig.cmake. The library needs core and
# imgproc alone, so their headers and libraries are found directly.
# Defines opencv::<module> imported targets for each module requested.
function(orbelin_find_opencv_modules)
  find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  foreach(module IN LISTS ARGN)
    if(TARGET opencv::${module})
      continue()
    endif()
    find_library(OPENCV_${module}_LIBRARY NAMES opencv_${module} REQUIRED)
    add_library(opencv::${module} SHARED IMPORTED GLOBAL)
    set_target_properties(opencv::${module} PROPERTIES
      IMPORTED_LOCATION ${OPENCV_${module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${OPENCV_INCLUDE_DIR})
  endforeach()
endfunction()
