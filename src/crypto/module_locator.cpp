// SPDX-License-Identifier: Apache-2.0
#include "crypto/module_locator.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace vesk2::crypto {
namespace {

constexpr std::size_t kPathCapacity = 4096;

constinit std::atomic<const char*> g_systemFolderOverride{nullptr};
char g_overrideText[kPathCapacity];

// Loads folder + file when the joined path fits.
void* LoadFrom(const char* folder, std::size_t folderLength, const char* file) {
    char path[kPathCapacity];
    std::size_t fileLength = std::strlen(file);
    if (folderLength == 0 || folderLength + fileLength >= sizeof path) return nullptr;
    std::memcpy(path, folder, folderLength);
    std::memcpy(path + folderLength, file, fileLength + 1);
    return vesk2::platform::ModuleOpen(path);
}

void* LoadFromSystemFolders(const char* file) {
    char folder[kPathCapacity];
    if (const char* forced = g_systemFolderOverride.load(std::memory_order_acquire)) {
        std::size_t n = std::strlen(forced);
        if (n == 0 || n + 1 >= sizeof folder) return nullptr;
        std::memcpy(folder, forced, n);
        if (folder[n - 1] != '/' && folder[n - 1] != '\\') folder[n++] = '/';
        folder[n] = '\0';
        return LoadFrom(folder, n, file);
    }
    if (void* module =
            LoadFrom(folder, vesk2::platform::LibraryFolder(folder, sizeof folder), file)) {
        return module;
    }
    return LoadFrom(folder, vesk2::platform::InstallLibraryFolder(folder, sizeof folder), file);
}

// The registry key that holds the module's location under a selector.
std::u16string SelectorKey(std::uint32_t selector) {
    if (selector == 0) return u"Software\\Tamsel\\Kavrin\\Delay Loading";
    std::u16string key = u"Software\\Kavrin\\ORN\\Delay Loading\\";
    for (char c : std::to_string(selector)) key += static_cast<char16_t>(c);
    return key;
}

// The path stored in one view: REG_SZ or REG_EXPAND_SZ as stored (no
// expansion), or the first string of a REG_MULTI_SZ; empty otherwise.
std::u16string RegisteredPath(const std::u16string& key, const std::u16string& name,
                              vesk2::platform::RegistryView view) {
    std::u16string text;
    if (vesk2::platform::RegistryReadString(vesk2::platform::RegistryHive::LocalMachine, key, name,
                                            &text, nullptr, view)) {
        return text;
    }
    std::vector<std::u16string> texts;
    if (vesk2::platform::RegistryReadMultiString(vesk2::platform::RegistryHive::LocalMachine, key,
                                                 name, &texts, view) &&
        !texts.empty()) {
        return texts.front();
    }
    return {};
}

// Loads the module registered under the selector: the 64-bit view, and the
// 32-bit view when that holds nothing. Only an absolute path is loaded, so
// that a bare name cannot send the loader through the library search path.
void* LoadRegistered(const char* importName, std::uint32_t selector) {
    try {
        const std::u16string key = SelectorKey(selector);
        const std::u16string name = vesk2::platform::ToUtf16(importName);
        std::u16string path = RegisteredPath(key, name, vesk2::platform::RegistryView::Native);
        if (path.empty()) path = RegisteredPath(key, name, vesk2::platform::RegistryView::Wow32);
        if (path.empty()) return nullptr;
        std::string narrow = vesk2::platform::ToUtf8(path);
        for (char& c : narrow) {
            if (c == '\\') c = '/';
        }
        if (!vesk2::platform::IsAbsoluteModulePath(narrow.c_str()) ||
            narrow.find('\0') != std::string::npos) {
            return nullptr;
        }
        return vesk2::platform::ModuleOpen(narrow.c_str());
    } catch (const std::bad_alloc&) {
        return nullptr;  // out of memory: nothing found here
    }
}

// True when the name is valid UTF-8 (the system's narrow code page).
bool ValidName(const char* name) {
    std::size_t n = std::strlen(name);
    char16_t wide[256];
    std::size_t units = vesk2::platform::Utf8ToUtf16(name, n, wide, 256);
    if (units > 256) return false;
    char back[1024];
    std::size_t bytes = vesk2::platform::Utf16ToUtf8(wide, units, back, sizeof back);
    return bytes == n && std::memcmp(back, name, n) == 0;
}

}  // namespace

LoadingContext& GetLoadingContext() {
    static LoadingContext context;
    return context;
}

bool ModuleFileName(const char* importName, char* out, std::size_t capacity) {
    return vesk2::platform::ModuleFileForImport(importName, out, capacity);
}

void* LocateModule(const char* importName) {
    if (!importName || !*importName || !ValidName(importName)) return nullptr;
    char file[256];
    if (!ModuleFileName(importName, file, sizeof file)) return nullptr;
    LoadingContext& context = GetLoadingContext();

    if (context.searchExeFolder.load(std::memory_order_acquire)) {
        char folder[kPathCapacity];
        if (void* module =
                LoadFrom(folder, vesk2::platform::ExecutableFolder(folder, sizeof folder), file)) {
            return module;
        }
    }
    if (void* module = LoadRegistered(importName, context.selector.load())) return module;
    return LoadFromSystemFolders(file);
}

void SetSystemFolderOverride(const char* folder) {
    if (!folder) {
        g_systemFolderOverride.store(nullptr, std::memory_order_release);
        return;
    }
    std::size_t n = std::strlen(folder);
    if (n >= sizeof g_overrideText) n = sizeof g_overrideText - 1;
    std::memcpy(g_overrideText, folder, n);
    g_overrideText[n] = '\0';
    g_systemFolderOverride.store(g_overrideText, std::memory_order_release);
}

}  // namespace vesk2::crypto
