# Installs the library, its header, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS orbelin EXPORT orbelinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/orbelin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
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
configure_file(cmake/orbelin.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orbelin.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orbelin.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
