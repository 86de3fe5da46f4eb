// SPDX-License-Identifier: Apache-2.0
// Loading shared modules at run time, and the folders they are searched in.
// The folder texts end with the separator ('/' on Linux, '\' on Windows).
// Paths are narrow UTF-8; the functions use fixed buffers and never
// allocate through the library's allocator.
#pragma once

#include <cstddef>

namespace vesk2::platform {

using ModuleHandle = void*;

// Loads the shared object at path (resolving its symbols now, keeping them
// local); null when it cannot be loaded. A module loaded twice is counted.
ModuleHandle ModuleOpen(const char* path);
// Releases one load of the module.
void ModuleClose(ModuleHandle module);
// The address of the named symbol, or null.
void* ModuleSymbol(ModuleHandle module, const char* name);

// The file that holds a module imported under `importName`: on Linux
// "name.dll" is the file "libname.so" (other names are used as they are),
// on Windows the import name itself. Writes into out (capacity bytes);
// false when it does not fit.
bool ModuleFileForImport(const char* importName, char* out, std::size_t capacity);

// A path that names one file whatever the working folder and the search
// path are: "/..." on Linux; "X:\..." or "\\server\..." on Windows ('/' and
// '\' alike).
bool IsAbsoluteModulePath(const char* path);

// Each writes a folder text ending in '/' into out (capacity bytes, NUL
// terminated) and returns its length, or 0 when it is unknown or does not
// fit.
std::size_t ExecutableFolder(char* out, std::size_t capacity);      // the running program's
std::size_t LibraryFolder(char* out, std::size_t capacity);         // the module holding this code
std::size_t InstallLibraryFolder(char* out, std::size_t capacity);  // the installation's lib dir

}  // namespace vesk2::platform
