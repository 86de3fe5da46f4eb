// SPDX-License-Identifier: Apache-2.0
// A critical section: a lock that the thread holding it may enter again.
// On Windows it is the system's critical section; on Linux a recursive
// mutex, which behaves the same.
#pragma once

#if !defined(_WIN32)
#include <mutex>
#endif

namespace vesk2::platform {

#if defined(_WIN32)
class CriticalSection {
  public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    void Leave();

  private:
    // Room for the system's CRITICAL_SECTION (checked where it is used).
    alignas(8) unsigned char storage_[40];
};
#else
class CriticalSection {
  public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};
#endif

class CriticalSectionLock {
  public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

  private:
    CriticalSection& section_;
};

}  // namespace vesk2::platform
