# Installs the library and its assessment companion, their headers, a CMake
# package, pkg-config files and the licence.
include(CMakePackageConfigHelpers)

install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(TARGETS orbelin orbelin_assess EXPORT orbelinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/orbelin.h include/orbelin_assess.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT orbelinTargets NAMESPACE orbelin::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orbelin)
configure_package_config_file(cmake/orbelinConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orbelinConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orbelin)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orbelinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orbelinConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/orbelinConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/orbelin)
# The pkg-config file finds the prefix from its own place, so that it holds
# for `cmake --install --prefix`, DESTDIR staging and a moved tree alike; only
# an absolute library directory pins it to the configured prefix.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ORBELIN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ORBELIN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ORBELIN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(ORBELIN_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(pc orbelin orbelin_assess)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
