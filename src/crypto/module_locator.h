// SPDX-License-Identifier: Apache-2.0
// Finding and loading the crypto module: the process-wide loading context
// and the search for the module file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vesk2::crypto {

// One per process, made on first use (thread-safe) and destroyed when the
// library is unloaded.
struct LoadingContext {
    std::mutex lock;                                 // serializes guarded loads
    std::atomic<bool> searchExeFolder{true};         // set when made, never cleared
    std::atomic<const void*> currentEntry{nullptr};  // the entry a guarded load calls
    std::atomic<std::uint32_t> selector{kDefaultSelector};

    static constexpr std::uint32_t kDefaultSelector = 100;
};

LoadingContext& GetLoadingContext();

// The file the layer loads for an imported module name: on Linux
// "name.dll" becomes "libname.so" (other names are used as they are), on
// Windows the name itself.
// Writes into out (capacity bytes); returns false when it does not fit.
bool ModuleFileName(const char* importName, char* out, std::size_t capacity);

// Finds and loads the module named as the library imports it (valid UTF-8,
// else nothing is found):
//  1. beside the running executable, while the context's flag is set;
//  2. at the path registered in HKEY_LOCAL_MACHINE under the context's
//     selector (see SelectorKey in the source), value named by the import
//     name: REG_SZ or REG_EXPAND_SZ as stored, or the first string of a
//     REG_MULTI_SZ; the 64-bit view, then the 32-bit view when it holds
//     nothing; only an absolute path is loaded ('\' read as '/');
//  3. in the system folders: the folder of the library itself, then the
//     installation's library folder.
// Returns the module handle or null.
void* LocateModule(const char* importName);

// Tests only: replaces the system folders by one folder (null restores
// them; an empty text means none).
void SetSystemFolderOverride(const char* folder);

}  // namespace vesk2::crypto
