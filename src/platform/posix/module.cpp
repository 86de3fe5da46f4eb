// SPDX-License-Identifier: Apache-2.0
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#ifndef VESK2_INSTALL_LIBDIR
// The build can set this folder with a define of its own; InstallLibraryFolder appends the closing
// slash, so the value is given without one.
#define VESK2_INSTALL_LIBDIR "/usr/local/lib"
#endif

namespace vesk2::platform {
namespace {

// Copies the text up to and including its last '/' into out.
std::size_t KeepFolder(const char* path, std::size_t length, char* out, std::size_t capacity) {
    // Scans back from length and never looks for a terminator, which readlink in ExecutableFolder
    // does not write. For "/opt/a/b.so" (11 bytes) cut stops at 7 and out becomes "/opt/a/".
    std::size_t cut = length;
    while (cut > 0 && path[cut - 1] != '/') --cut;
    // Without a slash there is no folder. A cut equal to capacity is refused as well, because the
    // terminator needs one more byte; out is untouched in both cases.
    if (cut == 0 || cut >= capacity) return 0;
    std::memcpy(out, path, cut);
    out[cut - 1] = '/';
    out[cut] = '\0';
    return cut;
}

}  // namespace

ModuleHandle ModuleOpen(const char* path) {
    if (!path || !*path) return nullptr;
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the module's symbols from resolving those of libraries loaded later.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void ModuleClose(ModuleHandle module) {
    if (module) dlclose(module);
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

// Turns "zlib.dll" into "libzlib.so" and copies other names unchanged, among them a bare ".dll"
// and mixed case such as "x.Dll".
bool ModuleFileForImport(const char* importName, char* out, std::size_t capacity) {
    std::size_t n = std::strlen(importName);
    bool dll = n > 4 && (std::strcmp(importName + n - 4, ".dll") == 0 ||
                         std::strcmp(importName + n - 4, ".DLL") == 0);
    if (!dll) {
        if (n + 1 > capacity) return false;
        std::memcpy(out, importName, n + 1);
        return true;
    }
    std::size_t stem = n - 4;
    if (3 + stem + 3 + 1 > capacity) return false;
    std::memcpy(out, "lib", 3);
    std::memcpy(out + 3, importName, stem);
    // Four bytes, so that the terminator of ".so" is copied too.
    std::memcpy(out + 3 + stem, ".so", 4);
    return true;
}

bool IsAbsoluteModulePath(const char* path) {
    return path && path[0] == '/';
}

std::size_t ExecutableFolder(char* out, std::size_t capacity) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path without saying so; a completely filled buffer is therefore taken
    // as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return 0;
    return KeepFolder(path, static_cast<std::size_t>(n), out, capacity);
}

std::size_t LibraryFolder(char* out, std::size_t capacity) {
    Dl_info info{};
    // Looking up this function's own address yields the module this code was linked into, which
    // may be a shared library and not the executable.
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return 0;
    return KeepFolder(info.dli_fname, std::strlen(info.dli_fname), out, capacity);
}

std::size_t InstallLibraryFolder(char* out, std::size_t capacity) {
    static const char kDir[] = VESK2_INSTALL_LIBDIR "/";
    std::size_t n = std::strlen(kDir);
    if (n >= capacity) return 0;
    std::memcpy(out, kDir, n + 1);
    return n;
}

}  // namespace vesk2::platform
