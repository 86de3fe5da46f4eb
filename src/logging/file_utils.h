// SPDX-License-Identifier: Apache-2.0
// The file-system operations the log files need, on the platform's files.
#pragma once

#include "platform/security.h"

namespace vesk2::log {

class FileUtils {
  public:
    // An entry of that name exists and is not a folder.
    bool FileExists(const char16_t* path);
    // The platform can mark a file that cannot be deleted for deletion at
    // the next restart; there is no such thing here, so it stays.
    bool FileDelete(const char16_t* path);
    // Moves, replacing an existing target; a failure goes to the debugger
    // output.
    bool FileRename(const char16_t* from, const char16_t* to);
    // True when the folder exists; otherwise makes its parent the same way
    // and then the folder, with `security` (may be null).
    bool CreateDirectoryTree(const char16_t* path, const vesk2::platform::SecurityModes* security);
    bool IsDirectory(const char16_t* path);
};

}  // namespace vesk2::log
