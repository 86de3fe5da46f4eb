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

# Man pages, from their scdoc sources in docs/man.
find_program(SCDOC scdoc)
if(SCDOC)
  set(VESK2_MAN_PAGES)
  foreach(page vesk2.1 vesk2-sign.1)
    set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SCDOC} < ${source} > ${output}
      DEPENDS ${source} VERBATIM)
    list(APPEND VESK2_MAN_PAGES ${output})
  endforeach()
  add_custom_target(vesk2-man ALL DEPENDS ${VESK2_MAN_PAGES})
  install(FILES ${VESK2_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the man pages are not built")
endif()

# Shell completion: bash loads a file per command name, zsh one file for
# both (#compdef vesk2 vesk2-sign).
set(VESK2_COMPLETION ${CMAKE_SOURCE_DIR}/tools/completion)
install(FILES ${VESK2_COMPLETION}/vesk2.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vesk2)
install(FILES ${VESK2_COMPLETION}/vesk2.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vesk2-sign)
install(FILES ${VESK2_COMPLETION}/_vesk2 DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# `cpack -G DEB`: one Debian package of the library, the crypto module, the
# tools, the header, the pkg-config file, the CMake package, the man pages
# and the completion, installed under /usr.
set(CPACK_PACKAGE_NAME vesk2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vesk2 developers <vesk2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Proves a folder authentic against a signed manifest")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies (libc, libstdc++, libssl3) are read from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Checked when cpack runs, where a package would otherwise come out broken:
# without dpkg-shlibdeps CPack writes no Depends at all (the tools then lack
# libssl3 on a clean machine), and a tree configured for another prefix has
# that prefix's library folder compiled into the library as a place of the
# crypto module.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/vesk2-cpack-checks.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [=[
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT "@CMAKE_INSTALL_PREFIX@" STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
    message(FATAL_ERROR "The Debian package installs under ${CPACK_PACKAGING_INSTALL_PREFIX}, "
      "this tree is configured for @CMAKE_INSTALL_PREFIX@: configure it with "
      "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}, build, then run cpack.")
  endif()
  find_program(VESK2_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT VESK2_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to write the "
      "package's dependencies.")
  endif()
endif()
]=])
include(CPack)
