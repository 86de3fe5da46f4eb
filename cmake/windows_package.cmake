# SPDX-License-Identifier: Apache-2.0
# The Windows SDK package: what `cmake --install` of the Windows build lays
# out, and `cpack -G ZIP`, which makes vesk2-<version>-win64.zip of it:
#
#   bin/             vesk2.dll, tessl64.dll, vesk2.exe, vesk2-sign.exe
#   include/         vesk2.h
#   lib/             vesk2.dll.a (MinGW), vesk2.lib (MSVC), vesk2.def
#   share/doc/vesk2  README.md, windows.md, guide.md (LICENSE, THIRD-PARTY)
#
# Both import libraries come from the one export list, cmake/exports.txt,
# through the module definition file src/CMakeLists.txt makes of it. Every
# DLL and program carries a version resource from the project's version,
# and the installed ones are stripped of their debug sections (the build
# tree keeps them).
#   scripts/build-windows build-windows
#   cmake --install build-windows --prefix DIR
#   cd build-windows && cpack -G ZIP

enable_language(RC)

# The version resource of a target: name, description, file type.
function(vesk2_version_resource target description)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(VESK2_RC_TYPE VFT_APP)
    set(VESK2_RC_FILE ${name}.exe)
  else()
    set(VESK2_RC_TYPE VFT_DLL)
    set(VESK2_RC_FILE ${name}.dll)
  endif()
  set(VESK2_RC_NAME ${name})
  set(VESK2_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows_version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
vesk2_version_resource(vesk2 "vesk2 library: proves a folder authentic against a signed manifest")
vesk2_version_resource(tessl64 "vesk2 crypto module")
vesk2_version_resource(vesk2-cli "vesk2: verifies folders against signed manifests")
vesk2_version_resource(vesk2-sign "vesk2-sign: makes keys, certificates and signed manifests")

# vesk2.lib for MSVC's linker, from the same definition file as
# vesk2.dll.a: llvm-dlltool's short import library where it is installed,
# else MinGW's dlltool.
find_program(VESK2_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
set(VESK2_DEF ${CMAKE_BINARY_DIR}/src/vesk2.def)
set(VESK2_MSVC_LIB ${CMAKE_BINARY_DIR}/lib/vesk2.lib)
if(VESK2_DLLTOOL MATCHES "llvm-dlltool")
  set(dlltool_args -m i386:x86-64 -d ${VESK2_DEF} -l ${VESK2_MSVC_LIB})
else()
  set(dlltool_args -m i386:x86-64 -d ${VESK2_DEF} -l ${VESK2_MSVC_LIB} -D vesk2.dll)
endif()
add_custom_command(OUTPUT ${VESK2_MSVC_LIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${VESK2_DLLTOOL} ${dlltool_args}
  DEPENDS ${VESK2_DEF} ${CMAKE_SOURCE_DIR}/cmake/exports.txt VERBATIM)
add_custom_target(vesk2-msvc-lib ALL DEPENDS ${VESK2_MSVC_LIB})

install(TARGETS vesk2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/vesk2.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${VESK2_MSVC_LIB} ${VESK2_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(VESK2_PACKAGE_DOCS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/windows.md
  ${CMAKE_SOURCE_DIR}/docs/guide.md)
foreach(file LICENSE THIRD-PARTY)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${file})
    list(APPEND VESK2_PACKAGE_DOCS ${CMAKE_SOURCE_DIR}/${file})
  endif()
endforeach()
install(FILES ${VESK2_PACKAGE_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesk2)

# Last: the installed DLLs and programs lose their debug sections (the
# build tree's keep them, for debugging the tests).
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(GLOB binaries \"\${root}/*.dll\" \"\${root}/*.exe\")
  foreach(binary \${binaries})
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \"\${binary}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${binary}\")
    endif()
  endforeach()
")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vesk2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vesk2-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vesk2 for 64-bit Windows: library, header, import libraries, tools")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
