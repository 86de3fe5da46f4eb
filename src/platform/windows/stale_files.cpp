// SPDX-License-Identifier: Apache-2.0
// Removal of stale temporary files, Windows half: FindFirstFileExW over the
// writer's pattern, the last write time, DeleteFileW.
#include "platform/stale_files.h"

#include <windows.h>

#include <new>
#include <string>

#include "platform/process_info.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

// Joins the halves into one count of 100-nanosecond units, so that times can be compared and
// subtracted.
std::uint64_t Ticks(const FILETIME& time) {
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

// Looks only in the target's own folder and returns how many files were really deleted.
std::size_t RemoveStaleTemporaries(const char16_t* target) {
    if (!target) return 0;
    win::KeepLastError keep;
    std::size_t removed = 0;
    try {
        std::u16string folder(target);
        const std::size_t slash = folder.find_last_of(u"\\/");
        // Keeps the separator: "C:\logs\app.log" gives "C:\logs\". A bare file name gives an empty
        // folder, so the pattern is then relative to the current folder.
        folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileExW(win::FilePath(folder + u".vesk2-*.tmp").c_str(),
                                       FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) return 0;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const std::uint32_t self = CurrentProcessId();
        do {
            std::uint32_t pid = 0;
            if ((data.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
                !ParseTemporaryName(data.cFileName, &pid)) {
                // In a do-while, continue still evaluates the condition, so the search moves on to
                // the next entry.
                continue;
            }
            const std::uint64_t written = Ticks(data.ftLastWriteTime);
            // The comparison comes first because the unsigned subtraction would wrap for a write
            // time in the future. Division drops fractions: 25000000 units count as 2 seconds.
            const bool old = Ticks(now) > written && (Ticks(now) - written) / 10000000u >
                                                         std::uint64_t(kStaleTemporarySeconds);
            // A recent file stays while its writer runs; an old one goes even if a process with
            // that id exists.
            if (!old && (pid == self || ProcessIsRunning(pid))) continue;
            const std::u16string path = folder + win::U(data.cFileName);
            if (DeleteFileW(win::FilePath(path).c_str())) ++removed;
        } while (FindNextFileW(find, &data));
        ::FindClose(find);
    } catch (const std::bad_alloc&) {
        // Out of memory while making a path: what is left stays.
    }
    return removed;
}

}  // namespace vesk2::platform
