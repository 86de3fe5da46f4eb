// SPDX-License-Identifier: Apache-2.0
// The single file calls of the log files, on the system's file handles.
// Handles are kept in the int of FileHandle: the system guarantees that
// their values fit in 32 bits (HandleToLong / LongToHandle), and every
// valid file handle is positive.
#include <windows.h>
#undef DeleteFile

#include <algorithm>

#include "platform/os_file.h"
#include "platform/text.h"
#include "platform/windows/security_attributes.h"
#include "platform/windows/wide.h"

namespace vesk2::platform::os {
namespace {

// Callers may pass a null error when the code does not interest them.
void SetError(int* error, DWORD value) {
    if (error) *error = int(value);
}

HANDLE Handle(int fd) {
    return LongToHandle(fd);
}

DWORD Attributes(std::u16string_view path) {
    return GetFileAttributesW(win::FilePath(path).c_str());
}

}  // namespace

std::string SystemPath(std::u16string_view path) {
    return ToUtf8(std::u16string_view(win::U(win::SystemPath(path).c_str())));
}

// OPEN_ALWAYS keeps the contents of an existing file and starts at offset 0, so a caller that
// appends has to call SeekToEnd first. The security attributes matter only when the file is
// created here; without modes the system's default descriptor applies. An object that is already
// open is refused, with its handle and *error left alone.
bool FileHandle::OpenForWriting(std::u16string_view path, const SecurityModes* security,
                                int* error) {
    win::KeepLastError keep;
    if (fd_ >= 0) return false;
    const char16_t* sddl = win::DescriptorOfModes(security);
    win::SecurityAttributes attributes(sddl ? sddl : u"");
    // Sharing deletion lets other handles rename or delete the log while this one stays open.
    HANDLE file =
        CreateFileW(win::FilePath(path).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    sddl ? attributes.Get() : nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The code must leave through error, because keep restores the thread's previous
        // last-error value on return.
        SetError(error, GetLastError());
        return false;
    }
    fd_ = HandleToLong(file);
    return true;
}

void FileHandle::Close() {
    if (fd_ < 0) return;
    win::KeepLastError keep;
    CloseHandle(Handle(fd_));
    // The negative value marks the object as closed, so a second Close does nothing and
    // OpenForWriting works again.
    fd_ = -1;
}

bool FileHandle::SeekToEnd(std::uint64_t* offset) {
    if (fd_ < 0) return false;
    win::KeepLastError keep;
    LARGE_INTEGER zero = {}, end = {};
    // Moving by zero from FILE_END yields the file's size as the new position; *offset stays
    // untouched on failure.
    if (!SetFilePointerEx(Handle(fd_), zero, &end, FILE_END)) return false;
    *offset = std::uint64_t(end.QuadPart);
    return true;
}

// On failure *written still tells how many bytes went out before it. A length of 0 on an open file
// succeeds without a system call.
bool FileHandle::Write(const void* data, std::size_t length, std::size_t* written) {
    *written = 0;
    if (fd_ < 0) return false;
    win::KeepLastError keep;
    const char* p = static_cast<const char*>(data);
    while (*written < length) {
        // WriteFile counts in a DWORD, so a large buffer goes in pieces of at most 1 GiB: 2.5 GiB
        // takes pieces of 1, 1 and 0.5.
        DWORD piece = DWORD(std::min<std::size_t>(length - *written, 1u << 30));
        DWORD n = 0;
        // A successful call that wrote nothing counts as failure, or the loop would never end.
        if (!WriteFile(Handle(fd_), p + *written, piece, &n, nullptr) || n == 0) return false;
        *written += n;
    }
    return true;
}

bool FileHandle::Flush() {
    if (fd_ < 0) return false;
    win::KeepLastError keep;
    return FlushFileBuffers(Handle(fd_)) != 0;
}

bool FileExists(std::u16string_view path) {
    win::KeepLastError keep;
    DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(std::u16string_view path) {
    win::KeepLastError keep;
    DWORD attributes = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that cannot be deleted now (another process holds it open without
// sharing deletion) is marked for deletion at the next restart; that needs
// administrators' rights and is otherwise refused too.
bool DeleteFile(std::u16string_view path, int* error) {
    win::KeepLastError keep;
    std::wstring native = win::FilePath(path);
    if (DeleteFileW(native.c_str())) return true;
    // Saved before MoveFileExW can replace it; the result is false even if the marking succeeds.
    SetError(error, GetLastError());
    MoveFileExW(native.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return false;
}

// An existing target file is replaced. Without MOVEFILE_COPY_ALLOWED a move to another volume
// fails.
bool RenameFile(std::u16string_view from, std::u16string_view to, int* error) {
    win::KeepLastError keep;
    if (MoveFileExW(win::FilePath(from).c_str(), win::FilePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    SetError(error, GetLastError());
    return false;
}

// Makes only the last component: a missing parent fails, and so does a folder that already exists,
// with ERROR_ALREADY_EXISTS.
bool CreateFolder(std::u16string_view path, const SecurityModes* security, int* error) {
    win::KeepLastError keep;
    const char16_t* sddl = win::DescriptorOfModes(security);
    win::SecurityAttributes attributes(sddl ? sddl : u"");
    if (CreateDirectoryW(win::FilePath(path).c_str(), sddl ? attributes.Get() : nullptr)) {
        return true;
    }
    SetError(error, GetLastError());
    return false;
}

}  // namespace vesk2::platform::os
