// SPDX-License-Identifier: Apache-2.0
#include "platform/lock_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

namespace vesk2::platform {

// The start of the lock file once a process has set the queue up there
// (a file of an older version is empty): `ready` is written last.
struct LockFile::Queue {
    std::atomic<std::uint32_t> ready;
    pthread_mutex_t mutex;
};

namespace {

constexpr std::uint32_t kQueueReady = 0x4B764C71;

std::int64_t MonotonicMicroseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

LockFile::~LockFile() {
    if (queued_ && pid_ == long(getpid())) pthread_mutex_unlock(&queue_->mutex);
    if (queue_) munmap(queue_, sizeof *queue_);
    if (fd_ >= 0) close(fd_);  // also ends a lock still held
}

void LockFile::SetUpQueue() {
    struct stat st;
    if (fstat(fd_, &st) != 0) return;
    auto map = [this] {
        void* p = mmap(nullptr, sizeof(Queue), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        return p == MAP_FAILED ? nullptr : static_cast<Queue*>(p);
    };
    if (st.st_size >= off_t(sizeof(Queue))) {
        Queue* queue = map();
        if (queue && queue->ready.load(std::memory_order_acquire) == kQueueReady) {
            queue_ = queue;
            return;
        }
        if (queue) munmap(queue, sizeof *queue);
    }
    // Set up by whoever holds the file lock, which no one holding the
    // queue's mutex waits for long; when it is taken, the next wait tries
    // again.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return;
    Queue* queue = nullptr;
    if (fstat(fd_, &st) == 0 &&
        (st.st_size >= off_t(sizeof(Queue)) || ftruncate(fd_, sizeof(Queue)) == 0)) {
        queue = map();
    }
    if (queue && queue->ready.load(std::memory_order_acquire) != kQueueReady) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        if (pthread_mutex_init(&queue->mutex, &attr) == 0) {
            queue->ready.store(kQueueReady, std::memory_order_release);
        } else {
            munmap(queue, sizeof *queue);
            queue = nullptr;
        }
        pthread_mutexattr_destroy(&attr);
    }
    flock(fd_, LOCK_UN);
    queue_ = queue;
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
        // Made by fork: the inherited open file is the parent's lock, and
        // a held queue the parent's thread's.
        close(fd_);
        fd_ = -1;
        queued_ = false;
        int error = 0;
        if (!OpenNative(&error)) {
            errno = saved;
            return MutexWait::Failed;
        }
    }
    const std::int64_t deadline = MonotonicMicroseconds() + std::int64_t(milliseconds) * 1000;
    if (!queue_) SetUpQueue();
    if (queue_) {
        struct timespec until = {time_t(deadline / 1000000), long(deadline % 1000000) * 1000};
        int rc;
        do {
            rc = pthread_mutex_clocklock(&queue_->mutex, CLOCK_MONOTONIC, &until);
        } while (rc == EINTR);
        // A holder that died left the mutex as it was: its file lock ended
        // with it, and nothing else is kept in the queue's care.
        if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(&queue_->mutex);
        if (rc == ETIMEDOUT) {
            errno = saved;
            return MutexWait::Timeout;
        }
        queued_ = rc == 0;
    }
    // No timed form of the lock call exists: the lock is tried, with pauses
    // growing from 50 microseconds to 1 millisecond, until the deadline.
    // Behind the queue it is free at once unless a process that does not
    // queue holds it.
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
    if (result != MutexWait::Acquired && queued_) {
        pthread_mutex_unlock(&queue_->mutex);
        queued_ = false;
    }
    errno = saved;
    return result;
}

void LockFile::Release() {
    if (fd_ < 0 || !held_ || pid_ != long(getpid())) return;
    int saved = errno;
    flock(fd_, LOCK_UN);
    held_ = false;
    if (queued_) pthread_mutex_unlock(&queue_->mutex);
    queued_ = false;
    errno = saved;
}

}  // namespace vesk2::platform
