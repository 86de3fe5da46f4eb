// SPDX-License-Identifier: Apache-2.0
// File access on the system's file handles: CreateFileW, ReadFile,
// WriteFile. Files are opened sharing reading, writing and deletion, so
// that other readers and writers are never excluded. A handle is kept in
// the int of File (the system guarantees that handle values fit in 32 bits,
// HandleToLong / LongToHandle; valid file handles are positive).
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>
#undef ReplaceFile

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/io_faults.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Handle(int fd) {
    return LongToHandle(fd);
}

// A path converted for the system's calls (win::FilePath): on the stack
// when the system takes it as written, as nearly every path is.
class SystemPathText {
  public:
    bool Set(const char16_t* path) {
        if (!path || !*path) return false;
        std::size_t units = WideLength(path);
        if (units >= 248 || !win::TakenAsWritten(std::u16string_view(path, units))) {
            try {
                heap_ = win::FilePath(std::u16string_view(path, units));
            } catch (...) {
                return false;
            }
            text_ = heap_.c_str();
            return true;
        }
        wchar_t* to = local_;
        for (std::size_t i = 0; i < units; ++i) to[i] = path[i] == u'/' ? L'\\' : path[i];
        to[units] = L'\0';
        text_ = to;
        return true;
    }
    const wchar_t* c_str() const { return text_; }

  private:
    wchar_t local_[248];
    std::wstring heap_;
    const wchar_t* text_ = nullptr;
};

bool WriteAll(HANDLE file, const unsigned char* data, std::size_t length) {
    while (length > 0) {
        DWORD piece = length > (1u << 30) ? (1u << 30) : DWORD(length);
        DWORD n = 0;
        if (!WriteFile(file, data, piece, &n, nullptr) || n == 0) return false;
        data += n;
        length -= n;
    }
    return true;
}

bool Status(const wchar_t* path, FileStatus* status) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    status->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status->size =
        status->isDirectory ? 0 : (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

}  // namespace

std::string NativePath(const char16_t* path) {
    std::string out = path ? ToUtf8(std::u16string_view(path, WideLength(path))) : std::string();
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

bool GetFileStatus(const char16_t* path, FileStatus* status) {
    SystemPathText native;
    if (!status || !native.Set(path)) return false;
    return Status(native.c_str(), status);
}

// The mode is Linux's: a new folder on Windows takes the access rules its
// parent passes on.
FolderResult CreateFolder(const char16_t* path, std::uint32_t /*mode*/) {
    SystemPathText native;
    if (!native.Set(path)) return FolderResult::Failed;
    if (CreateDirectoryW(native.c_str(), nullptr)) return FolderResult::Created;
    DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return FolderResult::Failed;
    FileStatus status;
    if (Status(native.c_str(), &status) && status.isDirectory) return FolderResult::AlreadyExists;
    return FolderResult::Failed;
}

// Windows: the owner must be the user, the administrators or the system,
// and the access list must not let everyone, the users or the
// authenticated users write (or change the rules).
WriteProtection GetWriteProtection(const char16_t* path) {
    win::KeepLastError keep;
    SystemPathText native;
    if (!native.Set(path)) return WriteProtection::NoStatus;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return WriteProtection::NoStatus;
    }
    auto wellKnown = [](WELL_KNOWN_SID_TYPE type, BYTE* sid) {
        DWORD size = SECURITY_MAX_SID_SIZE;
        return CreateWellKnownSid(type, nullptr, sid, &size) != 0;
    };
    WriteProtection result = WriteProtection::Protected;
    // The owner: this user, the administrators or the system.
    bool trustedOwner = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
            trustedOwner = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
        }
        CloseHandle(token);
    }
    for (WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        if (!trustedOwner && wellKnown(type, sid)) trustedOwner = EqualSid(owner, sid);
    }
    if (!trustedOwner) result = WriteProtection::OwnedByOther;
    // A null access list grants everything to everyone.
    if (result == WriteProtection::Protected && !dacl) result = WriteProtection::WritableByOthers;
    for (WELL_KNOWN_SID_TYPE type : {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid}) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        if (result != WriteProtection::Protected || !wellKnown(type, sid)) continue;
        TRUSTEE_W trustee = {};
        BuildTrusteeWithSidW(&trustee, sid);
        ACCESS_MASK rights = 0;
        if (GetEffectiveRightsFromAclW(dacl, &trustee, &rights) == ERROR_SUCCESS &&
            (rights & (FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE))) {
            result = WriteProtection::WritableByOthers;
        }
    }
    LocalFree(descriptor);
    return result;
}

bool RemoveFile(const char16_t* path) {
    SystemPathText native;
    if (!native.Set(path)) return false;
    return DeleteFileW(native.c_str()) != 0;
}

// ---- File

void File::Discard() {
    if (fd_ >= 0) CloseHandle(Handle(fd_));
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
    SystemPathText native;
    if (!native.Set(path)) return false;
    // Backup semantics let a folder be opened too, as on Linux.
    HANDLE file = CreateFileW(native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Only files and folders on disk: a pipe, console or device put where a
    // file is expected is refused.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
        CloseHandle(file);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    fd_ = HandleToLong(file);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        openedSize_ = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    }
    return true;
}

bool File::OpenWrite(const char16_t* path) {
    Discard();
    SystemPathText native;
    if (!native.Set(path)) return false;
    HANDLE file = CreateFileW(native.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    fd_ = HandleToLong(file);
    return true;
}

std::int64_t File::Read(void* buffer, std::size_t length) {
    if (fd_ < 0 || (!buffer && length)) return -1;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < length) {
        const std::size_t asked = length - total;
        DWORD piece = asked > (1u << 30) ? (1u << 30) : DWORD(asked);
        DWORD n = 0;
        if (!ReadFile(Handle(fd_), out + total, piece, &n, nullptr)) {
            // Reading a folder's handle is refused: a read failure.
            return -1;
        }
        if (n == 0) break;
        total += n;
        position_ += n;
        // A short read that reaches the size at opening is the end; files
        // that report no size are read until a read gives 0 bytes.
        if (n < piece && openedSize_ > 0 && position_ >= openedSize_) break;
    }
    return static_cast<std::int64_t>(total);
}

bool File::WriteOut(const unsigned char* data, std::size_t length) {
    return WriteAll(Handle(fd_), data, length);
}

bool File::Sync() {
    if (!Flush()) return false;
    if (IoStepFails(IoStep::Sync)) return false;
    return FlushFileBuffers(Handle(fd_)) != 0;
}

bool File::Close() {
    if (fd_ < 0) return false;
    bool ok = FlushBuffer();
    if (!CloseHandle(Handle(fd_))) ok = false;
    fd_ = -1;
    Discard();
    return ok;
}

// ---- Atomic replacement

bool AtomicFileWriter::Begin(const char16_t* target, std::uint32_t /*mode*/) {
    Abort();
    if (!target || !*target) return false;
    target_ = NativePath(target);
    if (target_.empty() || target_.back() == '\\') return false;
    std::wstring wideTarget = win::FilePath(ToUtf16(target_));
    DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    std::size_t slash = target_.rfind('\\');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".vesk2-%lu-%u.tmp", GetCurrentProcessId(),
                      counter.fetch_add(1));
        temp_ = folder + name;
        tempSystem_ = win::FilePath(ToUtf16(temp_));
        HANDLE file = CreateFileW(tempSystem_.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            file_.fd_ = HandleToLong(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    temp_.clear();
    tempSystem_.clear();
    return false;
}

bool AtomicFileWriter::Commit() {
    if (temp_.empty() || !file_.IsOpen()) return false;
    // Made before anything changes: when memory runs out here, the
    // temporary file is still open and Abort removes it.
    const std::wstring target = win::FilePath(ToUtf16(target_));
    bool ok = file_.Sync();
    if (!file_.Close()) ok = false;
    if (ok && (IoStepFails(IoStep::Rename) ||
               !MoveFileExW(tempSystem_.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))) {
        ok = false;
    }
    if (!ok) DeleteFileW(tempSystem_.c_str());
    temp_.clear();
    tempSystem_.clear();
    return ok;
}

void AtomicFileWriter::Abort() {
    file_.Discard();
    if (!temp_.empty()) DeleteFileW(tempSystem_.c_str());
    temp_.clear();
    tempSystem_.clear();
}

}  // namespace vesk2::platform
