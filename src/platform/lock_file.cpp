// SPDX-License-Identifier: Apache-2.0
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

namespace vesk2::platform {
namespace {

std::int64_t MonotonicMicroseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

LockFile::~LockFile() {
    if (fd_ >= 0) close(fd_);  // also ends a lock still held
}

bool LockFile::Open(std::u16string_view path, int* error) {
    int saved = errno;
    *error = 0;
    if (fd_ >= 0) return true;
    std::u16string folder;
    try {
        native_ = ToUtf8(path);
        std::size_t slash = native_.rfind('/');
        folder = ToUtf16(slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : native_.substr(0, slash));
    } catch (const std::bad_alloc&) {
        *error = ENOMEM;
        return false;
    }
    // Another user who may change the folder could replace the file.
    bool ok = GetWriteProtection(folder.c_str()) == WriteProtection::Protected;
    if (!ok) *error = EACCES;
    if (ok) ok = OpenNative(error);
    errno = saved;
    return ok;
}

bool LockFile::OpenNative(int* error) {
    int fd = -1;
    do {
        fd = open(native_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        // Someone else's file, or one others may open: they could hold it.
        *error = EACCES;
        close(fd);
        return false;
    }
    fd_ = fd;
    pid_ = long(getpid());
    held_ = false;
    return true;
}

MutexWait LockFile::Wait(std::uint32_t milliseconds) {
    if (fd_ < 0) return MutexWait::Failed;
    int saved = errno;
    if (pid_ != long(getpid())) {
        // Made by fork: the inherited open file is the parent's lock.
        close(fd_);
        fd_ = -1;
        int error = 0;
        if (!OpenNative(&error)) {
            errno = saved;
            return MutexWait::Failed;
        }
    }
    // No timed form of the lock call exists: the lock is tried, with pauses
    // growing from 50 microseconds to 1 millisecond, until the deadline.
    const std::int64_t deadline = MonotonicMicroseconds() + std::int64_t(milliseconds) * 1000;
    long pause = 50;
    MutexWait result = MutexWait::Failed;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            result = MutexWait::Acquired;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (MonotonicMicroseconds() >= deadline) {
            result = MutexWait::Timeout;
            break;
        }
        struct timespec rest = {0, pause * 1000};
        nanosleep(&rest, nullptr);
        if (pause < 1000) pause *= 2;
    }
    errno = saved;
    return result;
}

void LockFile::Release() {
    if (fd_ < 0 || !held_ || pid_ != long(getpid())) return;
    int saved = errno;
    flock(fd_, LOCK_UN);
    held_ = false;
    errno = saved;
}

}  // namespace vesk2::platform
