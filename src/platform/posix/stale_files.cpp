// SPDX-License-Identifier: Apache-2.0
// Removal of stale temporary files, Linux half: the folder is read and
// changed through one descriptor, so no path is made or allocated.
#include "platform/stale_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/process_info.h"
#include "platform/text.h"

namespace vesk2::platform {

// Cleans the folder that holds target, not target itself, and returns how many files were removed.
// Every failure along the way just means fewer removals; errno is preserved.
std::size_t RemoveStaleTemporaries(const char16_t* target) {
    if (!target) return 0;
    char folder[PATH_MAX];
    const std::size_t bytes = Utf16ToNative(target, WideLength(target), folder, sizeof folder - 1);
    if (bytes == kNoNativeForm || bytes == 0 || bytes >= sizeof folder) return 0;
    folder[bytes] = '\0';
    char* slash = std::strrchr(folder, '/');
    if (!slash) {
        std::strcpy(folder, ".");
    } else {
        // "/tmp/a.log" gives "/tmp", while "/a.log" must keep its slash to give "/" instead of an
        // empty path.
        slash[slash == folder ? 1 : 0] = '\0';
    }
    const int saved = errno;
    DIR* dir = opendir(folder);
    if (!dir) {
        errno = saved;
        return 0;
    }
    // The descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately.
    const int fd = dirfd(dir);
    const std::uint32_t self = CurrentProcessId();
    const std::time_t now = std::time(nullptr);
    std::size_t removed = 0;
    while (const dirent* entry = readdir(dir)) {
        std::uint32_t pid = 0;
        if (!ParseTemporaryName(entry->d_name, &pid)) continue;
        struct stat st;
        // Links are not followed, so one with a matching name is skipped as not regular.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const bool old = now - st.st_mtime > kStaleTemporarySeconds;
        // A recent file stays while its process runs. An old one goes regardless, since its
        // process id may since have passed to another program.
        if (!old && (pid == self || ProcessIsRunning(pid))) continue;
        if (unlinkat(fd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    errno = saved;
    return removed;
}

}  // namespace vesk2::platform
