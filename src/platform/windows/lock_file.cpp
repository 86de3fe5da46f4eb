// SPDX-License-Identifier: Apache-2.0
// The lock of one user on Windows: an exclusive byte-range lock
// (LockFileEx) on a file the caller names, in a folder that only its owner,
// the administrators or the system can change (GetWriteProtection). The
// lock ends with the handle, so with the process that holds it. The handle
// is kept in the int of LockFile (handle values fit in 32 bits,
// HandleToLong / LongToHandle).
#include "platform/lock_file.h"

#include <windows.h>

#include <cerrno>
#include <new>

#include "platform/file.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

HANDLE Handle(int fd) {
    return LongToHandle(fd);
}

// The errno value of the Linux half for a failed CreateFileW: callers tell
// a lack of memory (ENOMEM) and a refusal (EACCES) from every other reason.
int ErrnoOf(DWORD code) {
    switch (code) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

LockFile::~LockFile() {
    if (fd_ < 0) return;
    win::KeepLastError keep;
    Release();
    CloseHandle(Handle(fd_));
}

bool LockFile::Open(std::u16string_view path, int* error) {
    win::KeepLastError keep;
    if (error) *error = 0;
    if (fd_ >= 0) return true;
    std::wstring system;
    std::u16string folder;
    try {
        system = win::FilePath(path);
        // The folder is everything before the last separator; of a file in
        // a drive's root ("C:\x.lock") it is the root, "C:\", since "C:"
        // alone names the drive's current folder.
        std::size_t separator = path.find_last_of(u"\\/");
        if (separator == 2 && path[1] == u':') ++separator;
        folder = separator == std::u16string_view::npos ? std::u16string(u".")
                                                        : std::u16string(path.substr(0, separator));
    } catch (const std::bad_alloc&) {
        if (error) *error = ENOMEM;
        return false;
    }
    // Another user who may change the folder could hold or replace the file.
    if (GetWriteProtection(folder.c_str()) != WriteProtection::Protected) {
        if (error) *error = EACCES;
        return false;
    }
    HANDLE file = CreateFileW(system.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = ErrnoOf(GetLastError());
        return false;
    }
    fd_ = HandleToLong(file);
    return true;
}

MutexWait LockFile::Wait(std::uint32_t milliseconds) {
    if (fd_ < 0) return MutexWait::Failed;
    win::KeepLastError keep;
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (;;) {
        OVERLAPPED at = {};
        if (LockFileEx(Handle(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &at)) {
            held_ = true;
            return MutexWait::Acquired;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) return MutexWait::Failed;
        if (GetTickCount64() >= deadline) return MutexWait::Timeout;
        Sleep(1);
    }
}

void LockFile::Release() {
    if (fd_ < 0 || !held_) return;
    win::KeepLastError keep;
    OVERLAPPED at = {};
    UnlockFileEx(Handle(fd_), 0, 1, 0, &at);
    held_ = false;
}

// The Linux half opens the file again in a child made by fork; there is no
// fork here.
bool LockFile::OpenNative(int*) {
    return fd_ >= 0;
}

}  // namespace vesk2::platform
