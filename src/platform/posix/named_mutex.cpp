// SPDX-License-Identifier: Apache-2.0
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/text.h"

namespace vesk2::platform {

// Lives in shared memory, so every process that maps an object must agree on this layout. A new
// object's bytes are zero, hence ready differs from kReady until Create has finished.
struct NamedMutex::Shared {
    std::atomic<std::uint32_t> ready;
    pthread_mutex_t mutex;
};

namespace {

constexpr std::uint32_t kReady = 0x4B764D78;  // set once the mutex is initialized
constexpr int kSetUpWaitMs = 2000;            // how long an opener waits for the creator

void SleepBriefly() {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// The mapping outlives the descriptor, which lets Open close fd right after this succeeds.
NamedMutex::Shared* MapObject(int fd) {
    void* p = mmap(nullptr, sizeof(NamedMutex::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<NamedMutex::Shared*>(p);
}

// The order matters to processes opening the object meanwhile: size first, then the mutex, and
// ready last. OpenExisting waits for the size and for ready in turn.
NamedMutex::Shared* Create(int fd, int* error) {
    // The umask may have removed bits from the mode given to shm_open, so fchmod sets it exactly.
    // ftruncate gives the empty object its size, filled with zeros.
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(NamedMutex::Shared)) != 0) {
        *error = errno;
        return nullptr;
    }
    NamedMutex::Shared* shared = MapObject(fd);
    if (!shared) {
        *error = errno;
        return nullptr;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // With a robust mutex, the death of an owner reaches the next waiter as EOWNERDEAD, which Wait
    // reports as Abandoned; otherwise the lock would stay held for good.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int rc = pthread_mutex_init(&shared->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        munmap(shared, sizeof *shared);
        *error = rc;
        return nullptr;
    }
    // The release store pairs with the acquire load in OpenExisting: whoever reads kReady also
    // sees the initialized mutex.
    shared->ready.store(kReady, std::memory_order_release);
    return shared;
}

// Opens an object another process made: it must be trustworthy, and it
// must be ready within a short time.
NamedMutex::Shared* OpenExisting(int fd, int* error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        return nullptr;
    }
    // Accepts an object owned by this effective user or by root that neither group nor others may
    // write; a mode of 0620, for instance, gives EACCES.
    if ((st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        *error = EACCES;
        return nullptr;
    }
    // Between the creator's shm_open and its ftruncate the object is empty, and touching a mapping
    // beyond its end would raise SIGBUS. Each round sleeps about 1 ms, so 2000 rounds take at
    // least about two seconds. A failing fstat is reported as ETIMEDOUT too.
    for (int waited = 0; st.st_size < off_t(sizeof(NamedMutex::Shared)); ++waited) {
        if (waited >= kSetUpWaitMs || fstat(fd, &st) != 0) {
            *error = ETIMEDOUT;
            return nullptr;
        }
        SleepBriefly();
    }
    NamedMutex::Shared* shared = MapObject(fd);
    if (!shared) {
        *error = errno;
        return nullptr;
    }
    // This wait counts from zero again, so a slow creator can hold an opener for roughly four
    // seconds in total.
    for (int waited = 0; shared->ready.load(std::memory_order_acquire) != kReady; ++waited) {
        if (waited >= kSetUpWaitMs) {
            munmap(shared, sizeof *shared);
            *error = ETIMEDOUT;
            return nullptr;
        }
        SleepBriefly();
    }
    return shared;
}

}  // namespace

// Shared memory names start with one slash and hold no other, so "Global\x" becomes "/Global_x".
// As a result "a/b", "a\b" and "a_b" name the same object while they are short.
std::string NamedMutex::ObjectName(std::u16string_view name) {
    std::string narrow = ToUtf8(name);
    std::string object = "/";
    for (char c : narrow) object.push_back(c == '/' || c == '\\' ? '_' : c);
    if (object.size() > 240) {
        // Too long for a file name: keep a readable head and a hash of it all.
        std::uint64_t hash = 1469598103934665603ull;
        // Hashes the name as it was before separators were replaced, and in full, so long names
        // that share their beginning still get different endings, barring a collision.
        for (unsigned char c : narrow) hash = (hash ^ c) * 1099511628211ull;
        static const char kHex[] = "0123456789abcdef";
        object.resize(200);
        object.push_back('~');
        // Sixteen hex digits, highest first, make the shortened name 200 + 1 + 16 = 217 bytes
        // long.
        for (int i = 60; i >= 0; i -= 4) object.push_back(kHex[(hash >> i) & 0xF]);
    }
    return object;
}

// Only the name goes away: processes that have the object mapped keep using it, while the next
// Open of this name creates a separate mutex that does not exclude them.
void NamedMutex::Remove(std::u16string_view name) {
    int saved = errno;
    shm_unlink(ObjectName(name).c_str());
    errno = saved;
}

bool NamedMutex::Open(std::u16string_view name, int* error, const char16_t* /*sddl*/) {
    int saved = errno;
    *error = 0;
    // An instance keeps its first object; a second call succeeds without looking at the name.
    if (shared_) return true;
    std::string object = ObjectName(name);
    // O_EXCL lets exactly one process become the creator; the others get EEXIST and take the path
    // that waits for it.
    int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        shared_ = Create(fd, error);
        // Takes the name back after a failed setup, so that later openers can create the object
        // anew instead of waiting for one that never becomes ready.
        if (!shared_) shm_unlink(object.c_str());
    } else if (errno == EEXIST) {
        fd = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            shared_ = OpenExisting(fd, error);
        } else {
            *error = errno;
        }
    } else {
        *error = errno;
    }
    if (fd >= 0) close(fd);
    errno = saved;
    return shared_ != nullptr;
}

NamedMutex::~NamedMutex() {
    // Unmaps without unlocking or unlinking: the named object remains until Remove, even when
    // nobody uses it.
    if (shared_) munmap(shared_, sizeof *shared_);
}

MutexWait NamedMutex::Wait(std::uint32_t milliseconds) {
    if (!shared_) return MutexWait::Failed;
    int saved = errno;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += long(milliseconds % 1000) * 1000000;
    // Carries into the seconds, since tv_nsec must stay below 1000000000. With 700000000 on the
    // clock, a wait of 2500 ms adds 2 s and 500000000 ns; the sum of 1200000000 becomes one more
    // second and 200000000. The value 0xFFFFFFFF is no infinite wait here but one of about 49.7
    // days.
    if (deadline.tv_nsec >= 1000000000) deadline.tv_sec += 1, deadline.tv_nsec -= 1000000000;
    int rc;
    do {
        // The deadline is absolute, so a repeated call does not lengthen the wait, and the
        // monotonic clock keeps it independent of changes to the system time.
        rc = pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &deadline);
    } while (rc == EINTR);
    MutexWait result = MutexWait::Failed;
    if (rc == 0) {
        result = MutexWait::Acquired;
    } else if (rc == EOWNERDEAD) {
        // The caller now owns the mutex and must Release it as after Acquired. Unlocking without
        // this call would make the mutex unusable for everyone.
        pthread_mutex_consistent(&shared_->mutex);
        result = MutexWait::Abandoned;
    } else if (rc == ETIMEDOUT) {
        result = MutexWait::Timeout;
    }
    errno = saved;
    return result;
}

void NamedMutex::Release() {
    // Must run on the thread whose Wait returned Acquired or Abandoned, because a robust mutex
    // refuses to be unlocked by another.
    if (shared_) pthread_mutex_unlock(&shared_->mutex);
}

}  // namespace vesk2::platform
