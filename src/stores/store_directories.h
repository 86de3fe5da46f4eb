// SPDX-License-Identifier: Apache-2.0
// The two process-wide store folders: the per-user home directory and the
// machine-wide global directory. A non-empty text is the directory; an empty
// one is resolved at its next use from the environment ("VESK2_HOME",
// "VESK2_GLOBAL"), else the platform's known folders, else a fixed fallback.
// The texts are not locked: callers set them before using the library from
// several threads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/known_folders.h"

namespace vesk2::stores {

// The resolved folder texts (never null; at most 259 units). The pointer is
// the process-wide buffer itself: copy it, never free it.
const char16_t* GetHomeDirectory();
const char16_t* GetGlobalDirectory();

// Store a folder text: 0, or EINVAL (22, the C library's code, which the
// directory exports return) for null or a text that with its terminator
// exceeds 260 units (the text is then emptied). An empty text makes the next
// use resolve afresh.
std::uint32_t SetHomeDirectory(const char16_t* folder);
std::uint32_t SetGlobalDirectory(const char16_t* folder);

// The fallbacks used when the known folder cannot be found.
#if defined(_WIN32)
inline constexpr const char16_t* kHomeFallback =
    u"C:\\Documents and Settings\\All Users\\Application Data";
inline constexpr const char16_t* kGlobalFallback =
    u"C:\\Documents and Settings\\All Users\\Application Data\\Kavrin\\Vesk2";
#else
inline constexpr const char16_t* kHomeFallback = u"/var/lib";
inline constexpr const char16_t* kGlobalFallback = u"/var/lib/Kavrin/Vesk2";
#endif

// Replaces the known-folder lookup (tests make it fail or give a trailing
// separator); null restores the platform's.
using KnownFolderLookup = bool (*)(vesk2::platform::KnownFolder folder, std::u16string* path,
                                   bool create);
void SetKnownFolderLookup(KnownFolderLookup lookup);

}  // namespace vesk2::stores
