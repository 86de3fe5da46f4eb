// SPDX-License-Identifier: Apache-2.0
// Whole-file reading and writing.
#include "producer/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <io.h>
#include <process.h>
#else
#include <stdio.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "producer/error.h"

namespace vesk2::producer {

// Reads and writes whole files, with Windows and POSIX versions of the system calls behind one
// interface. Reading either returns all the bytes at once or hands them to a callback in pieces.
// Writing goes through WriteFileAtomically: a temporary is created in the target's folder, filled,
// flushed, closed and then renamed onto the target, so a reader sees the old content or the
// complete new one. Failures are thrown as Error with the path in the message, and the temporary
// is removed when a later step fails.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read " + PathText(path) + ": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw Error("cannot read " + PathText(path));
    return bytes.str();
}

// The pointer given to the callback is good for that call alone, since the next read reuses the
// buffer. An empty file gives no call.
void ReadInPieces(const std::filesystem::path& path,
                  const std::function<void(const char* bytes, std::size_t length)>& piece) {
#if defined(_WIN32)
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd < 0) throw Error("cannot read " + PathText(path));
    // Closes the descriptor on every way out, including an exception thrown by the callback.
    struct Closer {
        int fd;
#if defined(_WIN32)
        ~Closer() {
            ::_close(fd);
        }
#else
        ~Closer() {
            ::close(fd);
        }
#endif
    } closer{fd};
    char buffer[32768];
    for (;;) {
#if defined(_WIN32)
        const int n = ::_read(fd, buffer, sizeof buffer);
#else
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n < 0) throw Error("cannot read " + PathText(path));
        if (n == 0) return;
        piece(buffer, static_cast<std::size_t>(n));
    }
}

namespace {

// The temporary's name: short whatever the target's length, and of the
// library's own form for its temporaries, which no store pattern matches
// and which the library clears away once their writer is gone.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
    // Shared by all threads of the process: the counter keeps their names apart, and the process
    // id does so between running processes. Process 4711 starts with ".vesk2-4711-0.tmp".
    static std::atomic<unsigned> counter{0};
    char name[64];
#if defined(_WIN32)
    const long pid = static_cast<long>(::_getpid());
#else
    const long pid = static_cast<long>(::getpid());
#endif
    std::snprintf(name, sizeof name, ".vesk2-%ld-%u.tmp", pid, counter.fetch_add(1));
    // The same folder means the same file system as a rule, which the rename needs. For a bare
    // file name the parent is empty and the result is relative to the current folder.
    return target.parent_path() / name;
}

[[noreturn]] void Exists(const std::filesystem::path& path) {
    throw Error(PathText(path) + " exists already (use --force)");
}

#if defined(_WIN32)

int CreateTemporary(const std::filesystem::path& temp, FileAccess) {
    // Windows: the file's protection is the folder's, as Windows gives it.
    return ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // _write returns an int, so a chunk is held to 1 GiB to keep the count within its range.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        const int n = ::_write(fd, bytes.data() + done, unsigned(chunk));
        // The descriptor stays open on failure; closing it is left to FlushAndClose.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FlushAndClose(int fd) {
    // The result is kept instead of returned at once, so that the descriptor is closed even when
    // the flush fails.
    bool ok = ::_commit(fd) == 0;
    return (::_close(fd) == 0) && ok;
}

void RemoveTemporary(const std::filesystem::path& temp) {
    ::_wunlink(temp.c_str());
}

// Renames over the target (a link there is replaced, not followed), or
// only when nothing is there. False with errno set when it could not.
bool Rename(const std::filesystem::path& temp, const std::filesystem::path& path, Existing existing,
            bool* existed) {
    // Write-through makes the call wait until the move has reached the disk.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (existing == Existing::kReplace) flags |= MOVEFILE_REPLACE_EXISTING;
    if (::MoveFileExW(temp.c_str(), path.c_str(), flags)) return true;
    const DWORD error = ::GetLastError();
    *existed = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    // The caller builds its message from errno, which MoveFileExW does not set.
    errno = error == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

#else

// O_EXCL makes the call fail with EEXIST when the name is taken, which the caller answers with
// another name. The mode is given at creation, so a private file is at no moment open to others.
int CreateTemporary(const std::filesystem::path& temp, FileAccess access) {
    const mode_t mode = access == FileAccess::kPrivate ? 0600 : 0644;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // A secret's mode is set explicitly as well, whatever the umask.
    if (fd >= 0 && access == FileAccess::kPrivate && ::fchmod(fd, 0600) != 0) {
        // close and unlink may change errno, and the caller reports the reason fchmod failed.
        const int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

// write may take fewer bytes than offered, so the loop goes on from where the last call stopped.
// An empty input succeeds without a call.
bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FlushAndClose(int fd) {
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    bool ok = ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

void RemoveTemporary(const std::filesystem::path& temp) {
    ::unlink(temp.c_str());
}

// In the refusing mode the test for an existing target and the rename are one step, so a file made
// by someone else in between is not overwritten. *existed is written only on failures in that
// mode.
bool Rename(const std::filesystem::path& temp, const std::filesystem::path& path, Existing existing,
            bool* existed) {
    if (existing == Existing::kReplace) return ::rename(temp.c_str(), path.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or kernel lacks this call, which leads to the
    // link below. Other errors are final.
    if (errno != EINVAL && errno != ENOSYS) {
        *existed = errno == EEXIST;
        return false;
    }
    // A file system without the no-replace rename: a new name for the
    // same file fails just as well when the name is taken.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        *existed = errno == EEXIST;
        return false;
    }
    ::unlink(temp.c_str());
    return true;
}

#endif

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileAccess access, Existing existing) {
    std::error_code ec;
    // An early answer before any data is written; Rename enforces the rule again at the end.
    // symlink_status does not follow links, so a dangling link counts as existing. If the status
    // itself cannot be read, ec is set and the attempt goes on to fail, or succeed, with its own
    // error.
    if (existing == Existing::kRefuse &&
        std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
        if (!ec) Exists(path);
    }
    std::filesystem::path temp;
    int fd = -1;
    // Each round takes a new name from the counter. Only a taken name or an interrupted call is
    // worth another try; a missing folder, for example, ends the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TemporaryBeside(path);
        fd = CreateTemporary(temp, access);
        if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    if (fd < 0) throw Error("cannot create " + PathText(temp) + ": " + std::strerror(errno));
    const bool written = WriteAll(fd, bytes);
    // Saved here because flushing and closing may overwrite errno.
    const int writeError = errno;
    // FlushAndClose stands first in the condition so that it runs, and closes the descriptor, even
    // after a failed write.
    if (!FlushAndClose(fd) || !written) {
        RemoveTemporary(temp);
        throw Error("cannot write " + PathText(path) + ": " +
                    std::strerror(written ? errno : writeError));
    }
    bool existed = false;
    if (!Rename(temp, path, existing, &existed)) {
        // Removing the temporary may change errno, so the reason is kept first.
        const int renameError = errno;
        RemoveTemporary(temp);
        if (existed) Exists(path);
        throw Error("cannot write " + PathText(path) + ": " + std::strerror(renameError));
    }
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    WriteFileAtomically(path, bytes, FileAccess::kPublic, Existing::kReplace);
}

// Without replace, an existing file is left untouched and an Error is thrown.
void WritePrivateFile(const std::filesystem::path& path, std::string_view bytes, bool replace) {
    WriteFileAtomically(path, bytes, FileAccess::kPrivate,
                        replace ? Existing::kReplace : Existing::kRefuse);
}

}  // namespace vesk2::producer
