// SPDX-License-Identifier: Apache-2.0
// Loading modules with LoadLibraryExW and GetProcAddress, and the folders
// they are searched in. Narrow texts are UTF-8; folder texts end with '\'.
#include "platform/module.h"

#include <windows.h>

#include <cstring>

#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

// Opens modules from UTF-8 paths, looks up their symbols and reports three folders. Each folder
// function gets a wide path from the system and passes it to KeepFolder, so they share one result:
// the bytes written without the terminator, or 0 when the path is unavailable or does not fit.
// Paths that would overflow a buffer are refused, not shortened.
constexpr std::size_t kWidePath = 4096;

// The folder part of a wide path, up to and including its last separator,
// as UTF-8 in out.
std::size_t KeepFolder(const wchar_t* path, std::size_t length, char* out, std::size_t capacity) {
    std::size_t cut = length;
    while (cut > 0 && path[cut - 1] != L'\\' && path[cut - 1] != L'/') --cut;
    if (cut == 0) return 0;
    std::size_t bytes = Utf16ToUtf8(win::U(path), cut, nullptr, 0);
    // bytes leaves out the terminator, so a length equal to capacity is already one too long.
    if (bytes >= capacity) return 0;
    Utf16ToUtf8(win::U(path), cut, out, bytes);
    // The last kept unit is a separator and takes one byte, so this only turns a final '/' into
    // '\'.
    out[bytes - 1] = '\\';
    out[bytes] = '\0';
    return bytes;
}

std::size_t ModuleFolder(HMODULE module, char* out, std::size_t capacity) {
    wchar_t path[kWidePath];
    DWORD n = GetModuleFileNameW(module, path, kWidePath);
    // A truncated path is reported as n equal to the buffer size.
    if (n == 0 || n >= kWidePath) return 0;
    return KeepFolder(path, n, out, capacity);
}

}  // namespace

ModuleHandle ModuleOpen(const char* path) {
    if (!path || !*path) return nullptr;
    win::KeepLastError keep;
    wchar_t wide[kWidePath];
    std::size_t length = std::strlen(path);
    std::size_t units = Utf8ToUtf16(path, length, nullptr, 0);
    if (units >= kWidePath) return nullptr;
    Utf8ToUtf16(path, length, reinterpret_cast<char16_t*>(wide), units);
    wide[units] = L'\0';
    // LoadLibraryExW needs backslashes in the path.
    for (std::size_t i = 0; i < units; ++i) {
        if (wide[i] == L'/') wide[i] = L'\\';
    }
    // The module's own imports are searched beside it first.
    return LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void ModuleClose(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    win::KeepLastError keep;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool ModuleFileForImport(const char* importName, char* out, std::size_t capacity) {
    std::size_t n = std::strlen(importName);
    if (n + 1 > capacity) return false;
    std::memcpy(out, importName, n + 1);
    return true;
}

bool IsAbsoluteModulePath(const char* path) {
    if (!path) return false;
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // The tests run left to right and stop at the terminator, so short strings are not read past
    // their end. C:x.dll fails here for want of a separator.
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && separator(path[2]);
    return drive || (separator(path[0]) && separator(path[1]));
}

std::size_t ExecutableFolder(char* out, std::size_t capacity) {
    win::KeepLastError keep;
    return ModuleFolder(nullptr, out, capacity);
}

std::size_t LibraryFolder(char* out, std::size_t capacity) {
    win::KeepLastError keep;
    HMODULE self = nullptr;
    // The function's own address identifies the module containing this code; its reference count
    // stays unchanged, so no FreeLibrary is owed.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&LibraryFolder), &self)) {
        return 0;
    }
    return ModuleFolder(self, out, capacity);
}

// The installation's library folder of Windows is the system folder.
std::size_t InstallLibraryFolder(char* out, std::size_t capacity) {
    win::KeepLastError keep;
    wchar_t folder[MAX_PATH + 2];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return 0;
    // Without this separator KeepFolder would cut off the last component, turning
    // C:\Windows\system32 into C:\Windows\. It overwrites the terminator, which is harmless
    // because the length is passed along.
    folder[n++] = L'\\';
    return KeepFolder(folder, n, out, capacity);
}

}  // namespace vesk2::platform
