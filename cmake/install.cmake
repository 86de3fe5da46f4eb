# SPDX-License-Identifier: Apache-2.0
# Installation: the library, its public header, the crypto module (tessl/),
# the command-line tools (tools/), a pkg-config file and a CMake package.
# Every rule names its component, which the packages are made of
# (cmake/debian_package.cmake):
#   runtime  the library (libvesk2.so.1) and the crypto module
#   dev      the header, the libvesk2.so link, the pkg-config file, the CMake package
#   tools    vesk2, vesk2-sign, their man pages, completion
#   python   the binding (python/CMakeLists.txt)
# `cmake --install BUILD --strip` installs the binaries without their debug
# sections.
include(CMakePackageConfigHelpers)

# A library folder the linker and the dynamic loader search anyway (the
# system's: /usr/lib/x86_64-linux-gnu for the prefix /usr) needs no search
# path in the programs or the pkg-config file; Debian forbids one there.
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" libdir_index)
if(libdir_index EQUAL -1)
  set(VESK2_SYSTEM_LIBDIR OFF)
else()
  set(VESK2_SYSTEM_LIBDIR ON)
endif()

# Installed programs find the library in the prefix. The library itself
# needs no search path (it loads the crypto module by its full path), and
# has none: an empty entry, which CMake's padding of the build tree's would
# be, means the current folder to the dynamic loader.
if(NOT VESK2_SYSTEM_LIBDIR)
  foreach(tool vesk2-cli vesk2-sign)
    if(TARGET ${tool})
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    endif()
  endforeach()
endif()

install(TARGETS vesk2 EXPORT vesk2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/vesk2.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

set(VESK2_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vesk2)
install(EXPORT vesk2Targets NAMESPACE vesk2:: DESTINATION ${VESK2_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vesk2Config.cmake.in
  ${CMAKE_BINARY_DIR}/vesk2Config.cmake INSTALL_DESTINATION ${VESK2_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vesk2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vesk2Config.cmake ${CMAKE_BINARY_DIR}/vesk2ConfigVersion.cmake
  DESTINATION ${VESK2_CMAKE_DIR} COMPONENT dev)

# The pkg-config file: for the system's prefix its own paths, which
# pkg-config leaves out of the flags, and no -rpath; for another prefix paths
# relative to the file (the installed tree can be moved) and an -rpath to its
# library folder, which the dynamic loader would not search.
if(VESK2_SYSTEM_LIBDIR)
  set(VESK2_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VESK2_PC_RPATH "")
else()
  file(RELATIVE_PATH to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  set(VESK2_PC_PREFIX "\${pcfiledir}/${to_prefix}")
  set(VESK2_PC_RPATH " -Wl,-rpath,\${libdir}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/vesk2.pc.in ${CMAKE_BINARY_DIR}/vesk2.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vesk2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# Man pages, from their scdoc sources in docs/man, compressed as Debian
# installs them (gzip -n: no name or time stamp in the file).
find_program(SCDOC scdoc)
if(SCDOC)
  set(VESK2_MAN_PAGES)
  foreach(page vesk2.1 vesk2-sign.1)
    set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${output} ${output}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SCDOC} < ${source} > ${output}
      COMMAND gzip -9nc ${output} > ${output}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND VESK2_MAN_PAGES ${output}.gz)
  endforeach()
  add_custom_target(vesk2-man ALL DEPENDS ${VESK2_MAN_PAGES})
  install(FILES ${VESK2_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
else()
  message(STATUS "scdoc not found: the man pages are not built")
endif()

# Shell completion: bash loads a file per command name, zsh one file for
# both (#compdef vesk2 vesk2-sign).
set(VESK2_COMPLETION ${CMAKE_SOURCE_DIR}/tools/completion)
install(FILES ${VESK2_COMPLETION}/vesk2.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vesk2 COMPONENT tools)
install(FILES ${VESK2_COMPLETION}/vesk2.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME vesk2-sign COMPONENT tools)
install(FILES ${VESK2_COMPLETION}/_vesk2 DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
  COMPONENT tools)

include(${CMAKE_CURRENT_LIST_DIR}/debian_package.cmake)
