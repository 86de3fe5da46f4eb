// SPDX-License-Identifier: Apache-2.0
#include "platform/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/text.h"

namespace vesk2::platform::os {
namespace {

// Restores the caller's errno at the end of the scope. Declared first in a function, it is
// destroyed last, after local strings have freed their memory; error codes must be passed out
// through SetError before that.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }

  private:
    int saved_;
};

void SetError(int* error, int value) {
    if (error) *error = value;
}

}  // namespace

std::string SystemPath(std::u16string_view path) {
    return ToUtf8(path);
}

// Tries exclusive creation first, which tells a new file from an existing one without a gap
// between check and open. A handle that is already open gives false and leaves *error alone.
bool FileHandle::OpenForWriting(std::u16string_view path, const SecurityModes* security,
                                int* error) {
    ErrnoKeeper keep;
    if (fd_ >= 0) return false;
    std::string native = SystemPath(path);
    mode_t mode = security ? mode_t(security->fileMode) : 0666;
    // Created by this call (so the descriptor applies) or opened as it is.
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
        // open applies the umask, which at 077 would turn 0644 into 0600; fchmod sets the
        // requested mode itself. Without security the umask stays in force.
        if (security) fchmod(fd, mode);
    } else if (errno == EEXIST) {
        // Keeps the file's contents and mode. The position is at the start, so a caller that wants
        // to append calls SeekToEnd first.
        fd = open(native.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        SetError(error, errno);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileHandle::Close() {
    if (fd_ < 0) return;
    ErrnoKeeper keep;
    close(fd_);
    fd_ = -1;
}

// Also moves the write position, so the next Write appends. It fails on files that cannot seek,
// such as pipes.
bool FileHandle::SeekToEnd(std::uint64_t* offset) {
    if (fd_ < 0) return false;
    ErrnoKeeper keep;
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) return false;
    *offset = std::uint64_t(end);
    return true;
}

// On failure *written still tells how many bytes went out before the error, so a caller can tell a
// partial write from none.
bool FileHandle::Write(const void* data, std::size_t length, std::size_t* written) {
    *written = 0;
    if (fd_ < 0) return false;
    ErrnoKeeper keep;
    const char* p = static_cast<const char*>(data);
    while (*written < length) {
        ssize_t n = write(fd_, p + *written, length - *written);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 ends the loop as well, since retrying without progress could spin forever.
        if (n <= 0) return false;
        *written += std::size_t(n);
    }
    return true;
}

bool FileHandle::Flush() {
    if (fd_ < 0) return false;
    ErrnoKeeper keep;
    return fsync(fd_) == 0;
}

bool FileExists(std::u16string_view path) {
    ErrnoKeeper keep;
    struct stat st;
    // lstat looks at a link itself, so a dangling link counts as existing. A link to a folder
    // satisfies both this and IsDirectory, which follows links.
    return lstat(SystemPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(std::u16string_view path) {
    ErrnoKeeper keep;
    struct stat st;
    return stat(SystemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(std::u16string_view path, int* error) {
    ErrnoKeeper keep;
    if (unlink(SystemPath(path).c_str()) == 0) return true;
    SetError(error, errno);
    return false;
}

bool RenameFile(std::u16string_view from, std::u16string_view to, int* error) {
    ErrnoKeeper keep;
    // Replaces an existing target file in one step, and fails with EXDEV when the two paths are on
    // different file systems.
    if (std::rename(SystemPath(from).c_str(), SystemPath(to).c_str()) == 0) return true;
    SetError(error, errno);
    return false;
}

bool CreateFolder(std::u16string_view path, const SecurityModes* security, int* error) {
    ErrnoKeeper keep;
    std::string native = SystemPath(path);
    mode_t mode = security ? mode_t(security->folderMode) : 0777;
    // Creates the last component only; a missing parent gives ENOENT and an existing folder
    // EEXIST, both returned as false.
    if (mkdir(native.c_str(), mode) != 0) {
        SetError(error, errno);
        return false;
    }
    // Sets the mode again because mkdir, like open, lets the umask take bits away.
    if (security) chmod(native.c_str(), mode);
    return true;
}

}  // namespace vesk2::platform::os
