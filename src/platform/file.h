// SPDX-License-Identifier: Apache-2.0
// File access for the library: status, whole-file reads, plain and atomic
// writes, folders. Paths are UTF-16 and accept '/' and '\' alike as the
// separator; they reach the operating system in its own form (NativePath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk2::platform {

// The operating system's form of a path: its bytes by the conversion of
// names (Utf16ToNative, platform/text.h: UTF-8, with U+DC80..U+DCFF standing
// for bytes that are not), every '\' turned into '/'. Empty for null and for
// a path that has no such form, which names no file.
std::string NativePath(const char16_t* path);

struct FileStatus {
    bool isDirectory = false;
    std::uint64_t size = 0;
};

// False when the status cannot be read (a missing path included).
bool GetFileStatus(const char16_t* path, FileStatus* status);
bool PathExists(const char16_t* path);

enum class FolderResult { Created, AlreadyExists, Failed };
// Creates one folder (its parent must exist) with exactly `mode`, whatever
// the umask. An existing folder, or a link to one, is AlreadyExists (its
// mode is left as it is); an existing file of that name is Failed.
FolderResult CreateFolder(const char16_t* path, std::uint32_t mode);

// Whether only its owner and root can change a file or folder (links
// followed): it belongs to root or to the effective user, and neither its
// group nor others may write it. A sticky folder that others may write
// counts as writable by them. Trust material is read only from places
// that pass this test.
enum class WriteProtection { Protected, OwnedByOther, WritableByOthers, NoStatus };
WriteProtection GetWriteProtection(const char16_t* path);
// A short English reason for a result other than Protected.
const char* WriteProtectionText(WriteProtection protection);

// Removes a file (not a folder). False when nothing was removed.
bool RemoveFile(const char16_t* path);

// An open file, closed by the destructor. Writes are buffered; a failed or
// short write of the operating system makes Write, Flush or Close fail.
class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens for binary reading; other readers and writers are not excluded.
    bool OpenRead(const char16_t* path);
    // Opens for binary writing: creates the file or truncates it.
    bool OpenWrite(const char16_t* path);
    bool IsOpen() const { return fd_ >= 0; }

    // Reads up to `length` bytes, retrying short reads until the end of the
    // file. Returns the number read, -1 on an error. A short read that
    // reaches the size a regular file had when it was opened is taken as its
    // end, which spares asking again for the 0 bytes that would confirm it.
    // A file opened by OpenRead is never waited on: a read that would wait
    // for data (EAGAIN) is an error.
    std::int64_t Read(void* buffer, std::size_t length);
    // The size of a regular file when OpenRead opened it; -1 for a folder
    // and for a file not opened for reading.
    std::int64_t OpenedSize() const { return openedSize_; }
    // False when the bytes could not be written (now or, if buffered, by an
    // earlier flush); the file stays failed from then on.
    bool Write(const void* data, std::size_t length);
    bool Flush();
    // Writes the file's data through to the device.
    bool Sync();
    // Flushes and closes; false when anything written since opening failed.
    bool Close();

  private:
    friend class AtomicFileWriter;
    bool FlushBuffer();
    void Discard();
    // Each system's half: all of the bytes to the open file.
    bool WriteOut(const unsigned char* data, std::size_t length);
    // WriteOut, unless a test's switch fails the write (platform/io_faults.h).
    bool WriteStep(const unsigned char* data, std::size_t length);

    int fd_ = -1;
    bool failed_ = false;
    // Regular files opened for reading: the size at opening (else -1) and
    // the bytes read so far.
    std::int64_t openedSize_ = -1;
    std::int64_t position_ = 0;
    unsigned char* buffer_ = nullptr;
    std::size_t used_ = 0;
};

enum class ReadFileResult { Ok, StatFailed, TooLarge, OpenFailed, ReadFailed, NoMemory };

// Reads a whole regular file of at most `maximum` bytes into a new block from
// MemAlloc (the caller frees it with MemFree; a file of 0 bytes still gets a
// block). StatFailed when the status cannot be read, TooLarge above the
// maximum, OpenFailed when it cannot be opened, ReadFailed when fewer bytes
// than its size could be read.
ReadFileResult ReadFileLimited(const char16_t* path, std::uint64_t maximum, unsigned char** data,
                               std::size_t* size);

// Replaces a file so that no reader ever sees it half written: the bytes go
// to a new temporary file in the target's folder, which is synced and then
// renamed over the target. Without Commit the temporary file is removed.
class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file beside `target` with exactly `mode`
    // (which the target then has). False when it cannot, or when the target
    // is a folder.
    bool Begin(const char16_t* target, std::uint32_t mode);
    File& Output() { return file_; }
    // Closes the temporary file and renames it over the target. False when
    // a write failed or the rename did; the target is then untouched.
    bool Commit();
    void Abort();

  private:
    File file_;
    std::string target_;
    std::string temp_;
    // Windows: the temporary file's path in the system's form, made when
    // it is created, so that Abort (run by the destructor) needs no memory.
    // Linux opens `temp_` itself and leaves this empty.
    std::wstring tempSystem_;
};

// Convenience: replaces `path` atomically with `length` bytes, the new file
// having exactly `mode`.
bool ReplaceFile(const char16_t* path, const void* data, std::size_t length, std::uint32_t mode);

}  // namespace vesk2::platform
