// SPDX-License-Identifier: Apache-2.0
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/io_faults.h"
#include "platform/memory.h"
#include "platform/text.h"

namespace vesk2::platform {
namespace {

bool ConvertPath(const char16_t* path, std::string* out) {
    if (!path) return false;
    try {
        *out = NativePath(path);
    } catch (...) {
        return false;
    }
    return !out->empty();
}

// A path converted for the system calls, on the stack: the system takes no
// path longer than PATH_MAX bytes, so opening a file costs no heap block.
class NativePathText {
  public:
    bool Set(const char16_t* path) {
        if (!path) return false;
        std::size_t bytes = Utf16ToNative(path, WideLength(path), text_, sizeof(text_) - 1);
        if (bytes == kNoNativeForm || bytes == 0 || bytes >= sizeof(text_)) {
            errno = bytes == kNoNativeForm ? EILSEQ : ENAMETOOLONG;
            return false;
        }
        text_[bytes] = '\0';
        return true;
    }
    const char* c_str() const { return text_; }

  private:
    char text_[PATH_MAX];
};

bool WriteAll(int fd, const unsigned char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string NativePath(const char16_t* path) {
    std::string out;
    if (!path || !Utf16ToNative(std::u16string_view(path, WideLength(path)), &out)) return out;
    return out;
}

bool GetFileStatus(const char16_t* path, FileStatus* status) {
    // The path on the stack: reading a status needs no memory, so that a
    // file's reader fails for memory only where it asks for some.
    NativePathText native;
    if (!status || !native.Set(path)) return false;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return false;
    status->isDirectory = S_ISDIR(st.st_mode);
    status->size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

FolderResult CreateFolder(const char16_t* path, std::uint32_t mode) {
    // On the stack, as for a status: making a folder fails for no lack of
    // memory.
    NativePathText native;
    if (!native.Set(path)) return FolderResult::Failed;
    const mode_t exact = static_cast<mode_t>(mode & 07777);
    if (::mkdir(native.c_str(), exact) == 0) {
        // The umask may have taken bits away; it never adds any, so the
        // folder is at no moment more open than asked.
        ::chmod(native.c_str(), exact);
        return FolderResult::Created;
    }
    if (errno != EEXIST) return FolderResult::Failed;
    struct stat st;
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FolderResult::AlreadyExists;
    return FolderResult::Failed;
}

WriteProtection GetWriteProtection(const char16_t* path) {
    NativePathText native;
    if (!native.Set(path)) return WriteProtection::NoStatus;
    int saved = errno;
    struct stat st;
    bool known = ::stat(native.c_str(), &st) == 0;
    errno = saved;
    if (!known) return WriteProtection::NoStatus;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return WriteProtection::OwnedByOther;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return WriteProtection::WritableByOthers;
    return WriteProtection::Protected;
}

bool RemoveFile(const char16_t* path) {
    std::string native;
    if (!ConvertPath(path, &native)) return false;
    return ::unlink(native.c_str()) == 0;
}

// ---- File

void File::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openedSize_ = -1;
    position_ = 0;
    MemFree(buffer_);
    buffer_ = nullptr;
    used_ = 0;
    failed_ = false;
}

bool File::OpenRead(const char16_t* path) {
    Discard();
    NativePathText native;
    if (!native.Set(path)) return false;
    // Opened without blocking, so that a FIFO or a device put where a file
    // is expected cannot stall the caller; only regular files and folders
    // are kept. The flag stays set: it has no effect on reading a regular
    // file or listing a folder on local file systems, and where a file
    // system does honour it (a file with no data yet, as a FUSE file or
    // /proc/kmsg may be) Read fails instead of waiting.
    do {
        fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        Discard();
        errno = EINVAL;
        return false;
    }
    if (S_ISREG(st.st_mode)) openedSize_ = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool File::OpenWrite(const char16_t* path) {
    Discard();
    std::string native;
    if (!ConvertPath(path, &native)) return false;
    do {
        fd_ = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

std::int64_t File::Read(void* buffer, std::size_t length) {
    if (fd_ < 0 || (!buffer && length)) return -1;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < length) {
        const std::size_t asked = length - total;
        ssize_t n = ::read(fd_, out + total, asked);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN among the rest: a file that has no data now is not waited
        // for (waiting could last for ever, and reading such a file, as
        // /proc/kmsg, takes its data from others).
        if (n < 0) return -1;
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        position_ += n;
        // Files that report no size (as some system files do) are read
        // until a read gives 0 bytes.
        if (static_cast<std::size_t>(n) < asked && openedSize_ > 0 && position_ >= openedSize_)
            break;
    }
    return static_cast<std::int64_t>(total);
}

bool File::WriteOut(const unsigned char* data, std::size_t length) {
    return WriteAll(fd_, data, length);
}

bool File::Sync() {
    if (!Flush()) return false;
    if (IoStepFails(IoStep::Sync)) return false;
    return ::fsync(fd_) == 0;
}

bool File::Close() {
    if (fd_ < 0) return false;
    bool ok = FlushBuffer();
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    Discard();
    return ok;
}

// ---- Atomic replacement

bool AtomicFileWriter::Begin(const char16_t* target, std::uint32_t mode) {
    Abort();
    if (!target) return false;
    // Like the temporary's name below, the path is made with the standard
    // library: a std::bad_alloc passes to the caller's entry, and the writer
    // has nothing to drop yet.
    target_ = NativePath(target);
    if (target_.empty() || target_.back() == '/') return false;
    // A folder cannot be replaced by a file.
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    // The temporary name does not grow with the target's (whose length may
    // be near the limit of a file name) and matches no store pattern.
    std::size_t slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".vesk2-%ld-%u.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1));
        temp_ = folder + name;
        const mode_t exact = static_cast<mode_t>(mode & 07777);
        int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exact);
        if (fd >= 0) {
            ::fchmod(fd, exact);  // whatever the umask took away
            file_.fd_ = fd;
            return true;
        }
        if (errno != EEXIST && errno != EINTR) break;
    }
    temp_.clear();
    return false;
}

bool AtomicFileWriter::Commit() {
    if (temp_.empty() || !file_.IsOpen()) return false;
    bool ok = file_.Sync();
    if (!file_.Close()) ok = false;
    if (ok && (IoStepFails(IoStep::Rename) || ::rename(temp_.c_str(), target_.c_str()) != 0))
        ok = false;
    if (!ok) {
        ::unlink(temp_.c_str());
    }
    temp_.clear();
    return ok;
}

void AtomicFileWriter::Abort() {
    file_.Discard();
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace vesk2::platform
