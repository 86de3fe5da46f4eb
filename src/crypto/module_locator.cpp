#include "crypto/module_locator.h"

#include <cstring>

#include "platform/module.h"

namespace KvVesk2 {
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
    return vesk2::ModuleOpen(path);
}

void* LoadFromSystemFolders(const char* file) {
    char folder[kPathCapacity];
    if (const char* forced = g_systemFolderOverride.load(std::memory_order_acquire)) {
        std::size_t n = std::strlen(forced);
        if (n == 0 || n + 1 >= sizeof folder) return nullptr;
        std::memcpy(folder, forced, n);
        if (folder[n - 1] != '/') folder[n++] = '/';
        folder[n] = '\0';
        return LoadFrom(folder, n, file);
    }
    if (void* module = LoadFrom(folder, vesk2::LibraryFolder(folder, sizeof folder), file)) {
        return module;
    }
    return LoadFrom(folder, vesk2::InstallLibraryFolder(folder, sizeof folder), file);
}

}  // namespace

LoadingContext& GetLoadingContext() {
    static LoadingContext context;
    return context;
}

bool ModuleFileName(const char* importName, char* out, std::size_t capacity) {
    std::size_t n = std::strlen(importName);
    const char* stem = importName;
    std::size_t stemLength = n;
    bool dll = n > 4 && (std::strcmp(importName + n - 4, ".dll") == 0 ||
                         std::strcmp(importName + n - 4, ".DLL") == 0);
    if (dll) stemLength = n - 4;
    std::size_t total = dll ? 3 + stemLength + 3 : n;
    if (total + 1 > capacity) return false;
    if (!dll) {
        std::memcpy(out, importName, n + 1);
        return true;
    }
    std::memcpy(out, "lib", 3);
    std::memcpy(out + 3, stem, stemLength);
    std::memcpy(out + 3 + stemLength, ".so", 4);
    return true;
}

void* LocateModule(const char* importName) {
    if (!importName || !*importName) return nullptr;
    char file[256];
    if (!ModuleFileName(importName, file, sizeof file)) return nullptr;
    LoadingContext& context = GetLoadingContext();

    if (context.searchExeFolder.load(std::memory_order_acquire)) {
        char folder[kPathCapacity];
        if (void* module = LoadFrom(folder, vesk2::ExecutableFolder(folder, sizeof folder), file)) {
            return module;
        }
    }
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

}  // namespace KvVesk2
