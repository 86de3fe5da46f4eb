// SPDX-License-Identifier: Apache-2.0
#include "logging/file_access.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "logging/debug_print.h"
#include "logging/log_config.h"
#include "logging/log_settings.h"
#include "platform/directory_search.h"

namespace vesk2::log {
namespace {

constexpr char16_t kInheritableSddl[] = u"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;AU)";
constexpr char16_t kRestrictedSddl[] = u"D:(A;;GA;;;SY)(A;;GA;;;BA)";

// The platform's wait results, as the debug print reports them.
constexpr unsigned long kWaitTimeout = 0x102;
constexpr unsigned long kWaitFailed = 0xFFFFFFFF;

std::unique_ptr<vesk2::platform::SecurityModes> Descriptor(const char16_t* sddl) {
    auto modes = std::make_unique<vesk2::platform::SecurityModes>();
    if (!vesk2::platform::SecurityModesFromSddl(sddl, modes.get())) return nullptr;
    return modes;
}

unsigned long WaitCode(vesk2::platform::MutexWait result) {
    return result == vesk2::platform::MutexWait::Timeout ? kWaitTimeout : kWaitFailed;
}

bool Held(vesk2::platform::MutexWait result) {
    return result == vesk2::platform::MutexWait::Acquired ||
           result == vesk2::platform::MutexWait::Abandoned;
}

// Whether `name` is "<base>.log__delete_N" or "<base>.G.log__delete_N" (a
// generation's), with decimal G and N.
bool IsLeftoverName(std::u16string_view name, std::u16string_view base) {
    if (name.substr(0, base.size()) != base) return false;
    name.remove_prefix(base.size());
    auto digits = [&name] {
        std::size_t n = 0;
        while (n < name.size() && name[n] >= u'0' && name[n] <= u'9') ++n;
        name.remove_prefix(n);
        return n > 0;
    };
    if (name.size() > 1 && name[0] == u'.' && name[1] >= u'0' && name[1] <= u'9') {
        name.remove_prefix(1);
        digits();
    }
    constexpr std::u16string_view kTail = u".log__delete_";
    if (name.substr(0, kTail.size()) != kTail) return false;
    name.remove_prefix(kTail.size());
    return digits() && name.empty();
}

}  // namespace

FileAccess::FileAccess(const char16_t* component, const char16_t* name, FileLowLevel* file,
                       FileUtils* utils, std::uint32_t options)
    : file_(file), utils_(utils) {
    std::uint64_t kilobytes = ReadLogSetting(u"LogMaxSizeKB", component, name, 100);
    maxSize_ = kilobytes * 1024 < 3 ? 3 : kilobytes * 1024;
    generations_ = ReadLogSetting(u"LogRotateCount", component, name, 2);
    if (generations_ > kMaxGenerations) generations_ = kMaxGenerations;

    lowIntegrity_ = vesk2::platform::IsLowIntegrity();
    perUser_ = (options & kOptionPerUser) || !vesk2::platform::IsAdministrator();
    std::u16string root;
    if (!FindLogRoot(perUser_, lowIntegrity_, &root) ||
        !MakeLogPath(root, component, name, &path_, &kavrinFolder_)) {
        path_.clear();
        return;  // no location: no mutex either, and nothing is ever written
    }
    if (options & kOptionRestricted) {
        security_ = Descriptor(kRestrictedSddl);
    } else if (!perUser_) {
        security_ = Descriptor(kInheritableSddl);
    }
    if (!perUser_) vesk2::platform::SecurityModesFromSddl(kInheritableSddl, &defaultModes_);
    mutexName_ = LogMutexName(path_, lowIntegrity_);
    // Where a named mutex would outlive its users (one object per log path,
    // left behind until reboot), the lock file beside the log is the turn.
    if (vesk2::platform::kNamedMutexEndsWithItsUsers) OpenLogMutex(mutexName_, perUser_);
}

FileAccess::~FileAccess() = default;

void FileAccess::OpenLogMutex(const std::u16string& name, bool perUser) {
    // A machine-wide log's mutex is for the system and administrators only;
    // a per-user log's has the user's default. (On Linux both come to the
    // same: the mutex object is private to its owner.)
    auto mutex = std::make_unique<vesk2::platform::NamedMutex>();
    int error = 0;
    if (!mutex->Open(name, &error, perUser ? nullptr : kRestrictedSddl)) {
        // An object of another user may go away: then the mutex is made
        // afresh. One that never got ready stays unusable.
        if (!mutexRefused_) {
            DebugPrint(u"Failed to open mutex '%s': Win32 error: %lu", name.c_str(),
                       static_cast<unsigned long>(error));
        }
        mutexRefused_ = error == EACCES;
        return;
    }
    mutexRefused_ = false;
    mutex_ = std::move(mutex);
}

bool FileAccess::TakeTurn(unsigned long* failure) {
    if (!mutex_ && mutexRefused_) OpenLogMutex(mutexName_, perUser_);
    if (mutex_) {
        vesk2::platform::MutexWait result = mutex_->Wait(kLogMutexWaitMs);
        if (!Held(result)) {
            *failure = WaitCode(result);
            return false;
        }
        mutexHeld_ = true;
        if (!lockFile_) return true;
    }
    if (!lockFile_ && !unlocked_) {
        // The lock file lies beside the log, whose folder must exist first.
        EnsureDirectory();
        auto lock = std::make_unique<vesk2::platform::LockFile>();
        int error = 0;
        if (lock->Open(path_ + u".lock", &error)) {
            lockFile_ = std::move(lock);
        } else {
            unlocked_ = true;
            DebugPrint(
                u"kv_orn_log!FileAccess::Write(): no lock for '%s' (error %lu), writing "
                u"unlocked\n",
                path_.c_str(), static_cast<unsigned long>(error));
        }
    }
    if (lockFile_) {
        vesk2::platform::MutexWait result = lockFile_->Wait(kLogMutexWaitMs);
        if (!Held(result)) {
            EndTurn();
            *failure = WaitCode(result);
            return false;
        }
        lockHeld_ = true;
    }
    return true;
}

void FileAccess::EndTurn() {
    if (lockHeld_) lockFile_->Release();
    if (mutexHeld_) mutex_->Release();
    lockHeld_ = mutexHeld_ = false;
}

void FileAccess::Write(const void* bytes, std::uint32_t length) {
    if (path_.empty()) return;
    unsigned long failure = 0;
    bool held = false;
    try {
        held = TakeTurn(&failure);
    } catch (...) {
        // Out of memory while naming the lock file: as a failed wait.
        EndTurn();
        failure = kWaitFailed;
    }
    if (!held) {
        DebugPrint(u"kv_orn_log!FileAccess::Write(): Failed to acquire file mutex, error=%lu\n",
                   failure);
        return;
    }
    try {
        if (!swept_) {
            swept_ = true;
            RemoveLeftovers();
        }
        EnsureOpen();
        file_->SeekToEnd();
        if (file_->IsOpen() && (!NeedsRotation() || Rotate())) file_->Write(bytes, length);
    } catch (...) {
        // Out of memory while naming files: these bytes are dropped.
    }
    EndTurn();
}

void FileAccess::Flush() {
    if (path_.empty()) return;
    unsigned long failure = 0;
    try {
        if (TakeTurn(&failure)) file_->Flush();
    } catch (...) {
        // Out of memory while naming the lock file: nothing is flushed.
    }
    EndTurn();
}

bool FileAccess::EnsureOpen() {
    if (file_->IsOpen() || path_.empty()) return true;
    EnsureDirectory();
    return file_->Open(path_.c_str(), Modes());
}

bool FileAccess::NeedsRotation() {
    if (!file_->IsOpen() || file_->Size() <= maxSize_) return false;
    // Another process may have rotated the file meanwhile: look again.
    file_->Close();
    if (!file_->Open(path_.c_str(), Modes())) return true;
    return file_->Size() > maxSize_;
}

bool FileAccess::Rotate() {
    if (path_.empty()) return false;
    RemoveLeftovers();
    file_->Close();
    if (generations_ == 0) {
        RemoveFile(path_.c_str());
        return EnsureOpen() && file_->IsOpen();
    }
    bool result = true;
    for (std::uint32_t i = 0; i <= generations_; ++i) {
        std::u16string from = GenerationName(path_, generations_ - i);
        if (!utils_->FileExists(from.c_str())) continue;
        if (i == 0) {
            RemoveFile(from.c_str());  // the oldest generation
        } else {
            result = utils_->FileRename(from.c_str(),
                                        GenerationName(path_, generations_ - i + 1).c_str());
        }
    }
    if (!EnsureOpen() || !file_->IsOpen()) return false;
    return result;
}

void FileAccess::RemoveFile(const char16_t* path) {
    std::u16string doomed = MakeDeleteName(path);
    if (doomed.empty()) {
        utils_->FileDelete(path);
    } else if (utils_->FileRename(path, doomed.c_str())) {
        // The name is free at once, even while another process still has
        // the old file open.
        utils_->FileDelete(doomed.c_str());
    } else {
        utils_->FileDelete(path);
    }
}

void FileAccess::RemoveLeftovers() {
    const std::size_t sep = path_.find_last_of(u"\\/");
    if (sep == std::u16string::npos || path_.size() < sep + 5) return;
    const std::u16string folder = path_.substr(0, sep + 1);
    // The log's name without ".log": "vesk2-64" of "vesk2-64.log".
    const std::u16string base = path_.substr(sep + 1, path_.size() - sep - 5);
    const std::u16string pattern = folder + base + u"*__delete_*";
    vesk2::platform::FindData found;
    struct Close {
        void operator()(vesk2::platform::DirectorySearch* s) const {
            vesk2::platform::FindClose(s);
        }
    };
    std::unique_ptr<vesk2::platform::DirectorySearch, Close> search(
        vesk2::platform::FindFirst(pattern.c_str(), &found));
    if (!search) return;
    // Deleted after the search, so that the listing never changes under it.
    std::vector<std::u16string> doomed;
    do {
        if (!found.isDirectory && IsLeftoverName(found.name, base)) {
            doomed.push_back(folder + found.name);
        }
    } while (vesk2::platform::FindNext(search.get(), &found));
    search.reset();
    for (const std::u16string& path : doomed) utils_->FileDelete(path.c_str());
}

std::u16string FileAccess::MakeDeleteName(const char16_t* path) {
    std::u16string base(path);
    std::u16string candidate;
    for (unsigned n = 1; n <= 99; ++n) {
        candidate = base + u"__delete_";
        if (n >= 10) candidate.push_back(char16_t(u'0' + n / 10));
        candidate.push_back(char16_t(u'0' + n % 10));
        if (!utils_->FileExists(candidate.c_str())) break;
    }
    return candidate;
}

bool FileAccess::EnsureDirectory() {
    std::size_t sep = path_.find_last_of(u"\\/");
    if (sep == std::u16string::npos) return false;
    std::u16string folder = path_.substr(0, sep);
    // "Default security" is the location's default: the user's own folders
    // 0700, machine-wide ones 0755, whatever the umask.
    if (perUser_) return utils_->CreateDirectoryTree(folder.c_str(), &defaultModes_);
    if (utils_->IsDirectory(folder.c_str())) return true;
    if (!utils_->CreateDirectoryTree(kavrinFolder_.c_str(), &defaultModes_)) return false;
    vesk2::platform::SecurityModes inheritable;
    vesk2::platform::SecurityModesFromSddl(kInheritableSddl, &inheritable);
    return utils_->CreateDirectoryTree(folder.c_str(), &inheritable);
}

}  // namespace vesk2::log
