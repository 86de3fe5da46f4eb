// Loading shared modules at run time, and the folders they are searched in.
// The folder texts end with '/'. Paths are narrow UTF-8; the functions use
// fixed buffers and never allocate through the library's allocator.
#pragma once

#include <cstddef>

namespace vesk2 {

using ModuleHandle = void*;

// Loads the shared object at path (resolving its symbols now, keeping them
// local); null when it cannot be loaded. A module loaded twice is counted.
ModuleHandle ModuleOpen(const char* path);
// Releases one load of the module.
void ModuleClose(ModuleHandle module);
// The address of the named symbol, or null.
void* ModuleSymbol(ModuleHandle module, const char* name);

// Each writes a folder text ending in '/' into out (capacity bytes, NUL
// terminated) and returns its length, or 0 when it is unknown or does not
// fit.
std::size_t ExecutableFolder(char* out, std::size_t capacity);      // the running program's
std::size_t LibraryFolder(char* out, std::size_t capacity);         // the module holding this code
std::size_t InstallLibraryFolder(char* out, std::size_t capacity);  // the installation's lib dir

}  // namespace vesk2
