// SPDX-License-Identifier: Apache-2.0
// A critical section: a lock that the thread holding it may enter again.
// On Windows it is the system's critical section (windows/critical_section.cpp);
// on Linux a recursive mutex, which behaves the same
// (posix/critical_section.cpp).
#pragma once

namespace vesk2::platform {

class CriticalSection {
  public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    void Leave();

  private:
    // Room for the system's lock (checked where it is made).
    alignas(8) unsigned char storage_[40];
};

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
