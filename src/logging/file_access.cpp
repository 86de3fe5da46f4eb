#include "logging/file_access.h"

#include <new>

#include "logging/debug_print.h"
#include "logging/log_config.h"
#include "logging/log_settings.h"

namespace KvOrnLogging {
namespace {

constexpr char16_t kInheritableSddl[] = u"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;AU)";
constexpr char16_t kRestrictedSddl[] = u"D:(A;;GA;;;SY)(A;;GA;;;BA)";

// The platform's wait results, as the debug print reports them.
constexpr unsigned long kWaitTimeout = 0x102;
constexpr unsigned long kWaitFailed = 0xFFFFFFFF;

std::unique_ptr<vesk2::SecurityModes> Descriptor(const char16_t* sddl) {
    auto modes = std::make_unique<vesk2::SecurityModes>();
    if (!vesk2::SecurityModesFromSddl(sddl, modes.get())) return nullptr;
    return modes;
}

// Holds the named mutex for one operation.
class MutexHold {
  public:
    explicit MutexHold(vesk2::NamedMutex& mutex) : mutex_(mutex) {
        result_ = mutex_.Wait(kLogMutexWaitMs);
    }
    ~MutexHold() {
        if (Held()) mutex_.Release();
    }
    bool Held() const {
        return result_ == vesk2::MutexWait::Acquired || result_ == vesk2::MutexWait::Abandoned;
    }
    unsigned long Code() const {
        return result_ == vesk2::MutexWait::Timeout ? kWaitTimeout : kWaitFailed;
    }

  private:
    vesk2::NamedMutex& mutex_;
    vesk2::MutexWait result_;
};

}  // namespace

FileAccess::FileAccess(const char16_t* component, const char16_t* name, FileLowLevel* file,
                       FileUtils* utils, std::uint32_t options)
    : file_(file), utils_(utils) {
    std::uint64_t kilobytes = ReadLogSetting(u"LogMaxSizeKB", component, name, 100);
    maxSize_ = kilobytes * 1024 < 3 ? 3 : kilobytes * 1024;
    generations_ = ReadLogSetting(u"LogRotateCount", component, name, 2);
    if (generations_ > kMaxGenerations) generations_ = kMaxGenerations;

    lowIntegrity_ = vesk2::IsLowIntegrity();
    perUser_ = (options & kOptionPerUser) || !vesk2::IsAdministrator();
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
    OpenLogMutex(LogMutexName(path_, lowIntegrity_), perUser_);
}

FileAccess::~FileAccess() = default;

void FileAccess::OpenLogMutex(const std::u16string& name, bool perUser) {
    // A machine-wide log's mutex is for the system and administrators only;
    // a per-user log's has the user's default. (On Linux both come to the
    // same: the mutex object is private to its owner.)
    auto mutex = std::make_unique<vesk2::NamedMutex>();
    int error = 0;
    if (!mutex->Open(name, &error, perUser ? nullptr : kRestrictedSddl)) {
        DebugPrint(u"Failed to open mutex '%s': Win32 error: %lu", name.c_str(),
                   static_cast<unsigned long>(error));
        return;
    }
    mutex_ = std::move(mutex);
}

void FileAccess::Write(const void* bytes, std::uint32_t length) {
    if (!mutex_) return;
    MutexHold hold(*mutex_);
    if (!hold.Held()) {
        DebugPrint(u"kv_orn_log!FileAccess::Write(): Failed to acquire file mutex, error=%lu\n",
                   hold.Code());
        return;
    }
    try {
        EnsureOpen();
        file_->SeekToEnd();
        if (!file_->IsOpen()) return;
        if (NeedsRotation() && !Rotate()) return;
        file_->Write(bytes, length);
    } catch (...) {
        // Out of memory while naming files: these bytes are dropped.
    }
}

void FileAccess::Flush() {
    if (!mutex_) return;
    MutexHold hold(*mutex_);
    if (hold.Held()) file_->Flush();
}

bool FileAccess::EnsureOpen() {
    if (file_->IsOpen() || path_.empty()) return true;
    EnsureDirectory();
    return file_->Open(path_.c_str(), security_.get());
}

bool FileAccess::NeedsRotation() {
    if (!file_->IsOpen() || file_->Size() <= maxSize_) return false;
    // Another process may have rotated the file meanwhile: look again.
    file_->Close();
    if (!file_->Open(path_.c_str(), security_.get())) return true;
    return file_->Size() > maxSize_;
}

bool FileAccess::Rotate() {
    if (path_.empty()) return false;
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
    if (perUser_) return utils_->CreateDirectoryTree(folder.c_str(), nullptr);
    if (utils_->IsDirectory(folder.c_str())) return true;
    if (!utils_->CreateDirectoryTree(kavrinFolder_.c_str(), nullptr)) return false;
    vesk2::SecurityModes inheritable;
    vesk2::SecurityModesFromSddl(kInheritableSddl, &inheritable);
    return utils_->CreateDirectoryTree(folder.c_str(), &inheritable);
}

}  // namespace KvOrnLogging
