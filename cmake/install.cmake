# Installation: the library, its public header, the crypto module (tessl/),
# the command-line tools (tools/), a pkg-config file and a CMake package.
include(CMakePackageConfigHelpers)

# Installed programs and libraries find their neighbours in the prefix.
set_target_properties(vesk2 PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(tool vesk2-cli vesk2-sign)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
endforeach()
if(TARGET vesk2-sign)
  install(TARGETS vesk2-sign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS vesk2 EXPORT vesk2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/vesk2.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VESK2_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vesk2)
install(EXPORT vesk2Targets NAMESPACE vesk2:: DESTINATION ${VESK2_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vesk2Config.cmake.in
  ${CMAKE_BINARY_DIR}/vesk2Config.cmake INSTALL_DESTINATION ${VESK2_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vesk2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vesk2Config.cmake ${CMAKE_BINARY_DIR}/vesk2ConfigVersion.cmake
  DESTINATION ${VESK2_CMAKE_DIR})

file(RELATIVE_PATH VESK2_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/vesk2.pc.in ${CMAKE_BINARY_DIR}/vesk2.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vesk2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
