// SPDX-License-Identifier: Apache-2.0
// Thin file-system calls for code that needs them one by one (the log
// files): an open file handle and the path operations around it. Paths are
// UTF-16 and take '/' or '\' as the separator; they reach the system as
// UTF-8 with '/'. Every function leaves errno as it found it and reports the
// system's error number through `error` where it has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/security.h"

namespace vesk2::platform::os {

std::string SystemPath(std::u16string_view path);

class FileHandle {
  public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens for writing, creating the file when it does not exist (with the
    // file mode of `security`, or 0666 less the umask without one); an
    // existing file is neither truncated nor moved to its end.
    bool OpenForWriting(std::u16string_view path, const SecurityModes* security, int* error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Moves to the end; the new offset in `offset`.
    bool SeekToEnd(std::uint64_t* offset);
    // Writes everything at the current position; `written` is what reached
    // the file, also on failure.
    bool Write(const void* data, std::size_t length, std::size_t* written);
    bool Flush();

  private:
    int fd_ = -1;
};

// An entry of that name exists and is not a folder.
bool FileExists(std::u16string_view path);
bool IsDirectory(std::u16string_view path);
bool DeleteFile(std::u16string_view path, int* error);
// Moves, replacing an existing target.
bool RenameFile(std::u16string_view from, std::u16string_view to, int* error);
// Creates one folder, with the folder mode of `security` (exactly) or 0777
// less the umask.
bool CreateFolder(std::u16string_view path, const SecurityModes* security, int* error);

}  // namespace vesk2::platform::os
