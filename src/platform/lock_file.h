// SPDX-License-Identifier: Apache-2.0
// A lock that only one user can take: an exclusive lock on a file of mode
// 0600 that belongs to the effective user, in a folder that no user other
// than its owner and root can write. Another user can neither open the file
// (so neither hold nor wait on the lock) nor put another in its place. It
// serializes the processes of one user (root, for the machine-wide log and
// store) where a named mutex cannot be had safely. The lock is held by the
// open file, so it ends with the process that holds it; the file stays.
//
// On Linux the waiters of this library first queue on a robust
// process-shared mutex kept in the lock file itself, so that they sleep
// until the holder lets go rather than trying the lock at intervals, which
// loses again and again to a holder that takes it anew at once (a process
// writing many log lines). The file lock is still the lock: taken after the
// mutex, at once as a rule, it also excludes processes that take only it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

namespace vesk2::platform {

class LockFile {
  public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens the file at `path`, creating it. False (with an errno value in
    // `error`: EACCES when the folder or the file is open to other users)
    // when it cannot be used.
    bool Open(std::u16string_view path, int* error);
    bool IsOpen() const { return fd_ >= 0; }

    // Waits at most `milliseconds`: Acquired, Timeout or Failed.
    MutexWait Wait(std::uint32_t milliseconds);
    void Release();

  private:
    bool OpenNative(int* error);

    // Linux: the mutex in the lock file, mapped once set up there.
    struct Queue;
    void SetUpQueue();

    std::string native_;  // the path as the system takes it
    int fd_ = -1;
    Queue* queue_ = nullptr;
    bool queued_ = false;  // this process holds the queue's mutex
    // The process that opened the file: a child made by fork shares the
    // open file, and with it the lock, so it opens the file afresh.
    long pid_ = 0;
    bool held_ = false;
};

}  // namespace vesk2::platform
