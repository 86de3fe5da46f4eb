// The file-system operations the log files need, behind an interface so
// that tests can stand in for the file system.
#pragma once

#include "platform/security.h"

namespace KvOrnLogging {

class FileUtils {
  public:
    virtual ~FileUtils();
    // An entry of that name exists and is not a folder.
    virtual bool FileExists(const char16_t* path) = 0;
    virtual bool FileDelete(const char16_t* path) = 0;
    // Moves, replacing an existing target; a failure goes to the debugger
    // output.
    virtual bool FileRename(const char16_t* from, const char16_t* to) = 0;
    // True when the folder exists; otherwise makes its parent the same way
    // and then the folder, with `security` (may be null).
    virtual bool CreateDirectoryTree(const char16_t* path,
                                     const vesk2::SecurityModes* security) = 0;
    virtual bool IsDirectory(const char16_t* path) = 0;
};

class FileUtilsWin32 : public FileUtils {
  public:
    ~FileUtilsWin32() override;
    bool FileExists(const char16_t* path) override;
    // The platform can mark a file that cannot be deleted for deletion at
    // the next restart; there is no such thing here, so it stays.
    bool FileDelete(const char16_t* path) override;
    bool FileRename(const char16_t* from, const char16_t* to) override;
    bool CreateDirectoryTree(const char16_t* path, const vesk2::SecurityModes* security) override;
    bool IsDirectory(const char16_t* path) override;
};

}  // namespace KvOrnLogging
