# SPDX-License-Identifier: Apache-2.0
# Checks a DLL's tables with objdump: it imports system DLLs only (none of
# MinGW's run-time, the thread library or the crypto libraries) and exports
# exactly the given names.
#   cmake -DOBJDUMP=tool -DDLL=file -DENTRIES="name;name;..." -P check_dll.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

set(system_dlls advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll ucrtbase.dll
  user32.dll ws2_32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(imports)
foreach(line ${lines})
  string(REGEX REPLACE "DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  list(APPEND imports ${name})
  if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
    message(SEND_ERROR "imports ${name}, which is not a system DLL")
  endif()
endforeach()

# The name table: "[Ordinal/Name Pointer] Table", a line per name, a blank line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "no export table")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exports)
foreach(row ${rows})
  string(REGEX REPLACE "\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
set(expected ${ENTRIES})
list(SORT expected)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "exports\n  ${exports}\nexpected\n  ${expected}")
endif()
list(LENGTH exports count)
message(STATUS "${DLL}: ${count} exports, imports ${imports}")
