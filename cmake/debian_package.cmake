# SPDX-License-Identifier: Apache-2.0
# `cpack -G DEB`: the Debian packages, split as Debian splits a library,
# from the install components of cmake/install.cmake (and python/):
#
#   libvesk2-1     runtime  libvesk2.so.1 and the crypto module libtessl64.so
#   libvesk2-dev   dev      vesk2.h, the libvesk2.so link, the pkg-config file,
#                           the CMake package
#   vesk2-tools    tools    vesk2, vesk2-sign, their man pages, completion
#   python3-vesk2  python   the binding, on the system's libvesk2-1
#
# each with /usr/share/doc/PACKAGE/copyright (the machine-readable form,
# cmake/debian/copyright) and changelog.gz. The dependencies on libc,
# libstdc++ and libssl3 are read from the binaries (dpkg-shlibdeps); those
# between the packages are on the exact version. Binaries are stripped.
#
# Built from a tree configured for the prefix /usr (cpack refuses another:
# the library keeps its prefix's library folder as a place of the crypto
# module), on a machine with dpkg-dev:
#
#   scripts/build build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
#     -DVESK2_BUILD_TESTS=OFF -DVESK2_BUILD_BENCH=OFF
#   cd build-deb && cpack -G DEB

set(VESK2_PACKAGE_CONTACT "vesk2 developers <vesk2@vesk2.invalid>" CACHE STRING
  "The Maintainer of the Debian packages")

# name:component:section:summary
set(VESK2_DEB_PACKAGES
  "libvesk2-1:runtime:libs:library that proves a folder authentic against a signed manifest"
  "libvesk2-dev:dev:libdevel:development files of libvesk2"
  "vesk2-tools:tools:utils:tools that verify and sign folders with libvesk2"
  "python3-vesk2:python:python:Python binding of libvesk2")
# The long descriptions: a paragraph on vesk2, one on the package. CPack
# indents the lines and writes an empty one as " .".
set(VESK2_DEB_ABOUT
  "vesk2 verifies a folder against a signed manifest that lists every file and\n"
  "subfolder with its SHA-256: a chain of SPKI certificates, reduced against a\n"
  "trusted access-control list, must authorize the signer for a tag, and\n"
  "revocation lists kept in a store must revoke none of the certificates.\n\n")
set(VESK2_DEB_DESCRIPTION_runtime
  "This package holds the shared library and its crypto module (on OpenSSL).")
set(VESK2_DEB_DESCRIPTION_dev
  "This package holds the C header, the pkg-config file and the CMake package\n"
  "needed to build programs that use libvesk2.")
set(VESK2_DEB_DESCRIPTION_tools
  "This package holds vesk2, which verifies folders and manages the trust\n"
  "stores, and vesk2-sign, which makes keys, certificates, revocation lists\n"
  "and signed manifests; with their man pages and bash and zsh completion.")
set(VESK2_DEB_DESCRIPTION_python
  "This package holds the Python 3 binding (module vesk2, on ctypes).")

# changelog.gz of a native package, dated by SOURCE_DATE_EPOCH when set.
string(TIMESTAMP VESK2_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VESK2_DEB_DOCS ${CMAKE_BINARY_DIR}/debian)
file(WRITE ${VESK2_DEB_DOCS}/changelog
  "vesk2 (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${VESK2_PACKAGE_CONTACT}  ${VESK2_DEB_DATE}\n")
add_custom_command(OUTPUT ${VESK2_DEB_DOCS}/changelog.gz
  COMMAND gzip -9nc ${VESK2_DEB_DOCS}/changelog > ${VESK2_DEB_DOCS}/changelog.gz
  DEPENDS ${VESK2_DEB_DOCS}/changelog VERBATIM)
add_custom_target(vesk2-debian-docs ALL DEPENDS ${VESK2_DEB_DOCS}/changelog.gz)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
foreach(entry ${VESK2_DEB_PACKAGES})
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 package)
  list(GET fields 1 component)
  list(GET fields 2 section)
  list(GET fields 3 summary)
  string(TOUPPER ${component} upper)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
  string(CONCAT description "${summary}\n" ${VESK2_DEB_ABOUT} ${VESK2_DEB_DESCRIPTION_${component}})
  set(CPACK_DEBIAN_${upper}_DESCRIPTION "${description}")
  # Only a packaging's own files: excluded from a plain `cmake --install`.
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${VESK2_DEB_DOCS}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# Between the packages: the exact version, as a -dev package must.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any (>= 3.9)")
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "pkg-config")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "bash-completion")
# libvesk2-1 tells dpkg-shlibdeps of later packages which package holds
# libvesk2.so.1 (shlibs; the crypto module has no version in its name and
# is left out of it) and lets dpkg run ldconfig (its trigger).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${VESK2_DEB_DOCS}/runtime/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${VESK2_DEB_DOCS}/runtime/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# python3-vesk2 compiles its modules when it is installed and removes the
# compiled files before it is removed, as Debian's Python packages do: the
# first import as root would otherwise leave __pycache__ folders that no
# package owns behind a purge.
file(WRITE ${VESK2_DEB_DOCS}/python/postinst [=[#!/bin/sh
set -e
if command -v py3compile >/dev/null 2>&1; then
  py3compile -p python3-vesk2
fi
]=])
file(WRITE ${VESK2_DEB_DOCS}/python/prerm [=[#!/bin/sh
set -e
if command -v py3clean >/dev/null 2>&1; then
  py3clean -p python3-vesk2
else
  find /usr/lib/python3/dist-packages/vesk2 -type d -name __pycache__ -prune -exec rm -rf {} +
fi
]=])
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${VESK2_DEB_DOCS}/python/postinst ${VESK2_DEB_DOCS}/python/prerm)

set(CPACK_PACKAGE_NAME vesk2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VESK2_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SOURCE vesk2)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The dependencies (libc, libstdc++, libssl3) are read from the binaries;
# libvesk2.so.1 of the tools is found in the build and left to the
# dependency on libvesk2-1 above.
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
    message(FATAL_ERROR "The Debian packages install under ${CPACK_PACKAGING_INSTALL_PREFIX}, "
      "this tree is configured for @CMAKE_INSTALL_PREFIX@: configure it with "
      "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}, build, then run cpack.")
  endif()
  find_program(VESK2_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT VESK2_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed to write the "
      "packages' dependencies.")
  endif()
endif()
]=])
include(CPack)
