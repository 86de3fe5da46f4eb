// SPDX-License-Identifier: Apache-2.0
// The temporary files that atomic replacement (platform/file.h,
// AtomicFileWriter) leaves in a folder when its process dies between making
// and renaming one: ".vesk2-<pid>-<n>.tmp". The next update of the same
// folder removes them, so that kills do not fill a store folder for good.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk2::platform {

// A temporary file not written for this long is stale even when a process
// of its id runs, since ids are reused; a writer takes milliseconds.
inline constexpr std::int64_t kStaleTemporarySeconds = 3600;

// The process id in a name of the atomic writer's form
// ".vesk2-<pid>-<n>.tmp" (decimal numbers); false for any other name.
template <class Char>
bool ParseTemporaryName(const Char* name, std::uint32_t* pid) {
    static constexpr char kHead[] = ".vesk2-";
    for (std::size_t i = 0; kHead[i]; ++i, ++name) {
        if (*name != Char(kHead[i])) return false;
    }
    auto number = [](const Char*& p, std::uint64_t* value) {
        const Char* start = p;
        *value = 0;
        for (; *p >= Char('0') && *p <= Char('9') && p - start < 10; ++p) {
            *value = *value * 10 + std::uint64_t(*p - Char('0'));
        }
        return p != start && !(*p >= Char('0') && *p <= Char('9'));
    };
    std::uint64_t id = 0, counter = 0;
    if (!number(name, &id) || *name++ != Char('-') || !number(name, &counter)) return false;
    static constexpr char kTail[] = ".tmp";
    for (std::size_t i = 0; kTail[i]; ++i, ++name) {
        if (*name != Char(kTail[i])) return false;
    }
    if (*name != Char(0) || id == 0 || id > 0xFFFFFFFFu) return false;
    *pid = std::uint32_t(id);
    return true;
}

// Removes, from the folder that holds `target` (the path of a file in it),
// the writer's temporary files whose process no longer runs and those not
// written for kStaleTemporarySeconds; this process's own younger ones stay
// (another thread may be writing one). Only regular files are removed, never
// what a link names. The number removed; what cannot be listed or removed
// stays, and nothing is reported.
std::size_t RemoveStaleTemporaries(const char16_t* target);

}  // namespace vesk2::platform
