// SPDX-License-Identifier: Apache-2.0
// A named mutex that serializes processes: a robust, process-shared POSIX
// mutex in a POSIX shared-memory object named after the mutex. When the
// process holding it ends, the next waiter acquires it and is told that it
// was abandoned. The shared-memory object is made with mode 0600 by the
// first process to open the name; an existing object is used only when it
// belongs to the effective user or to root and nobody else may write it, so
// that another user cannot hold the lock (or forge its state) in advance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system_traits.h"

namespace vesk2::platform {

enum class MutexWait { Acquired, Abandoned, Timeout, Failed };

// Whether a named mutex ends with the last process that has it open. On
// Windows it is the system's own object and does. On Linux its shared-memory
// object stays until reboot, so callers that make names from paths (one
// object per path) take turns through a lock file (platform/lock_file.h)
// instead, whose lock ends with its process and which lies beside what it
// guards.
inline constexpr bool kNamedMutexEndsWithItsUsers = system::kNamedMutexEndsWithItsUsers;

class NamedMutex {
  public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates the mutex, not owned, or opens the existing one. False (with
    // the system's error number in `error`) when neither can be done. On
    // Windows a new mutex gets the SDDL descriptor `sddl` (null: the
    // default), and one whose creation is denied is opened for waiting
    // only; on Linux the object's own mode rules apply.
    bool Open(std::u16string_view name, int* error, const char16_t* sddl = nullptr);
    bool IsOpen() const { return shared_ != nullptr; }

    // Waits at most `milliseconds`. Acquired and Abandoned mean the caller
    // now holds the mutex and must Release it.
    MutexWait Wait(std::uint32_t milliseconds);
    void Release();

    // The shared-memory object's name for a mutex name.
    static std::string ObjectName(std::u16string_view name);
    // Removes the name from the system (tests clean up with it); processes
    // that have it open keep using it.
    static void Remove(std::u16string_view name);

    struct Shared;  // the shared-memory layout, private to the implementation

  private:
    Shared* shared_ = nullptr;
};

}  // namespace vesk2::platform
