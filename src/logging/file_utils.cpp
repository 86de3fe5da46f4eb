// SPDX-License-Identifier: Apache-2.0
#include "logging/file_utils.h"

#include <string>

#include "logging/debug_print.h"
#include "platform/os_file.h"

namespace vesk2::log {

bool FileUtils::FileExists(const char16_t* path) {
    return vesk2::platform::os::FileExists(path);
}

bool FileUtils::FileDelete(const char16_t* path) {
    int error = 0;
    return vesk2::platform::os::DeleteFile(path, &error);
}

bool FileUtils::FileRename(const char16_t* from, const char16_t* to) {
    int error = 0;
    if (vesk2::platform::os::RenameFile(from, to, &error)) return true;
    DebugPrint(
        u"kv_orn_log!FileUtilsWin32::FileRename(): MoveFileEx '%s' -> '%s' failed with Win32 "
        u"error: %lu\n",
        from, to, static_cast<unsigned long>(error));
    return false;
}

bool FileUtils::CreateDirectoryTree(const char16_t* path,
                                    const vesk2::platform::SecurityModes* security) {
    if (IsDirectory(path)) return true;
    std::u16string folder(path);
    std::size_t sep = folder.find_last_of(u"\\/");
    // Missing parents are made from the top down: for "/a/b" the call first handles "/a", whose
    // separator at index 0 ends the recursion. The parent's result can be ignored, because making
    // the folder itself fails when its parent is missing.
    if (sep != std::u16string::npos && sep > 0) {
        CreateDirectoryTree(folder.substr(0, sep).c_str(), security);
    }
    int error = 0;
    // Another process may have made it meanwhile.
    return vesk2::platform::os::CreateFolder(path, security, &error) || IsDirectory(path);
}

bool FileUtils::IsDirectory(const char16_t* path) {
    return vesk2::platform::os::IsDirectory(path);
}

}  // namespace vesk2::log
