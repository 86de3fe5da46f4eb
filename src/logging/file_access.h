// SPDX-License-Identifier: Apache-2.0
// The log file as the logger sees it: where it lies, how large it may grow,
// how many older generations are kept, and the lock that serializes the
// writers of every process. The file is opened by the first Write and stays
// open between writes.
//
// On Windows the lock is a named mutex. On Linux, where a named mutex's
// shared-memory object would outlive every process (one per log path), it
// is a lock on the file "<log path>.lock" beside the log, which only the
// log's owner can open and whose lock ends with its process.
//
// Another local user can neither silence nor block the log. When the mutex
// cannot be had safely (its object was made by someone else), the writers
// take the lock file instead; once a process has needed that lock it keeps
// taking it (after the mutex, should the mutex become usable), so that it
// still excludes every writer that has not. When neither can be had the
// lines are written unlocked, and the debugger output says so once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logging/file_low_level.h"
#include "logging/file_utils.h"
#include "platform/lock_file.h"
#include "platform/named_mutex.h"
#include "platform/security.h"

namespace vesk2::log {

inline constexpr std::uint32_t kLogMutexWaitMs = 500;
inline constexpr std::uint32_t kMaxGenerations = 99;

class FileAccess {
  public:
    // Reads the configuration, finds the location and the path, and makes
    // the mutex and the security attributes. Takes ownership of `file` and
    // `utils`.
    FileAccess(const char16_t* component, const char16_t* name, FileLowLevel* file,
               FileUtils* utils, std::uint32_t options);
    ~FileAccess();
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // Appends the bytes under the mutex, rotating first when the file has
    // grown beyond its maximum. Failures drop the bytes.
    void Write(const void* bytes, std::uint32_t length);
    void Flush();
    bool Rotate();
    bool EnsureOpen();
    bool NeedsRotation();
    void RemoveFile(const char16_t* path);
    // The first free name "path__delete_N" for N from 1 (the 99th is taken
    // even when it exists).
    std::u16string MakeDeleteName(const char16_t* path);
    // Deletes the "__delete_N" names of the log and its generations that a
    // writer killed between renaming and deleting left behind. Called in
    // the writers' turn (at a process's first write and at each rotation),
    // where no other writer holds such a name.
    void RemoveLeftovers();
    bool EnsureDirectory();
    void OpenLogMutex(const std::u16string& name, bool perUser);

    // For the logger's tests.
    const std::u16string& Path() const { return path_; }
    std::uint64_t MaxSize() const { return maxSize_; }
    std::uint32_t GenerationCount() const { return generations_; }
    bool PerUser() const { return perUser_; }
    bool HasMutex() const { return mutex_ != nullptr; }
    const vesk2::platform::SecurityModes* Security() const { return security_.get(); }

  private:
    // The writers' turn for one Write or Flush; false (with the wait result
    // for the debug print) when it was not had.
    bool TakeTurn(unsigned long* failure);
    void EndTurn();
    // The modes for new files and folders: the security attributes, else
    // the location's default (the user's own 0700 and 0600 per user,
    // 0755 and 0644 machine-wide).
    const vesk2::platform::SecurityModes* Modes() const {
        return security_ ? security_.get() : &defaultModes_;
    }

    std::unique_ptr<vesk2::platform::NamedMutex> mutex_;
    std::u16string path_;  // empty when no location could be found
    std::uint64_t maxSize_ = 0;
    std::uint32_t generations_ = 0;
    std::unique_ptr<FileLowLevel> file_;
    std::unique_ptr<FileUtils> utils_;
    std::unique_ptr<vesk2::platform::SecurityModes> security_;
    bool perUser_ = false;
    bool lowIntegrity_ = false;
    std::u16string kavrinFolder_;  // root/Kavrin, made with default security
    vesk2::platform::SecurityModes defaultModes_{0700, 0600};
    std::u16string mutexName_;
    bool mutexRefused_ = false;  // its object is someone else's: try again at each turn
    std::unique_ptr<vesk2::platform::LockFile> lockFile_;
    bool unlocked_ = false;  // neither lock can be had here: reported once
    bool mutexHeld_ = false;
    bool lockHeld_ = false;
    bool swept_ = false;  // RemoveLeftovers has run in this process
};

}  // namespace vesk2::log
