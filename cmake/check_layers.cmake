# SPDX-License-Identifier: Apache-2.0
# Fails when a file under src/ includes a header of a layer that comes after
# its own in cmake/layers.txt (the layers only point down), when a system
# header is included outside the platform layer's two halves, when a shared
# file of the platform layer holds code for one system, or when a file of
# one half has no twin in the other.
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
file(STRINGS ${SOURCE_DIR}/cmake/layers.txt lines)
set(layers)
foreach(line ${lines})
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  list(APPEND layers ${line})
endforeach()

set(violations 0)
set(index 0)
foreach(layer ${layers})
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(path ${files})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(include ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*" "\\1" target "${include}")
      list(FIND layers ${target} target_index)
      if(target_index EQUAL -1)
        continue()
      endif()
      if(target_index GREATER index)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
        message(SEND_ERROR "${shown}: layer ${layer} includes \"${target}/...\", a layer above it")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

# Only the platform layer calls the operating system: no file outside it
# includes a system header, and in it only the halves do, src/platform/posix
# (Linux) and src/platform/windows. The shared files of src/platform hold no
# code for one system only: they take the system's facts from the half's
# system_traits.h.
set(os_header "^[ \t]*#[ \t]*include[ \t]*<(sys/|linux/|(windows|winternl|winreg|winbase|shlobj|shellapi|sddl|aclapi|userenv|wincrypt|psapi|tlhelp32|dbghelp|unistd|fcntl|dirent|dlfcn|pthread|pwd|grp|poll|termios|syslog|semaphore|spawn|elf|link)\\.h>)")
file(GLOB_RECURSE all_sources ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
foreach(path ${all_sources})
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${path})
  if(shown MATCHES "^src/platform/(posix|windows)/")
    continue()
  endif()
  file(STRINGS ${path} system_includes REGEX "${os_header}")
  foreach(include ${system_includes})
    string(STRIP "${include}" include)
    message(SEND_ERROR "${shown}: ${include} outside the platform layer's halves")
    math(EXPR violations "${violations} + 1")
  endforeach()
  if(shown MATCHES "^src/platform/[^/]+$")
    file(STRINGS ${path} system_tests REGEX "_WIN32|__linux__")
    foreach(test ${system_tests})
      string(STRIP "${test}" test)
      message(SEND_ERROR "${shown}: \"${test}\" in a shared file of the platform layer")
      math(EXPR violations "${violations} + 1")
    endforeach()
  endif()
endforeach()

# The halves stand side by side: each source file of one has its twin of the
# same name in the other, but for a half's own helpers (the Windows path
# forms).
set(half_helpers windows/file_path.cpp)
file(GLOB posix_sources RELATIVE ${SOURCE_DIR}/src/platform/posix ${SOURCE_DIR}/src/platform/posix/*.cpp)
file(GLOB windows_sources RELATIVE ${SOURCE_DIR}/src/platform/windows ${SOURCE_DIR}/src/platform/windows/*.cpp)
foreach(pair "posix;windows" "windows;posix")
  list(GET pair 0 half)
  list(GET pair 1 other)
  foreach(name ${${half}_sources})
    list(FIND ${other}_sources ${name} twin)
    list(FIND half_helpers ${half}/${name} helper)
    if(twin EQUAL -1 AND helper EQUAL -1)
      message(SEND_ERROR "src/platform/${half}/${name} has no twin in src/platform/${other}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

# Every folder of src/ holding sources is a layer of the list.
file(GLOB entries LIST_DIRECTORIES true ${SOURCE_DIR}/src/*)
foreach(entry ${entries})
  if(IS_DIRECTORY ${entry})
    get_filename_component(name ${entry} NAME)
    list(FIND layers ${name} found)
    if(found EQUAL -1)
      message(SEND_ERROR "src/${name} is not a layer of cmake/layers.txt")
      math(EXPR violations "${violations} + 1")
    endif()
  endif()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_layers: ${violations} violation(s)")
endif()
message(STATUS "check_layers: ${index} layers, every include points down, system headers only in the platform's halves")
