// SPDX-License-Identifier: Apache-2.0
// The platform's known folders, mapped to their Linux homes:
//
//   RoamingAppData  per-user application data   $XDG_CONFIG_HOME (~/.config)
//   LocalAppData    local application data      $XDG_DATA_HOME (~/.local/share)
//   CommonAppData   common application data     /var/lib ($VESK2_COMMON_APPDATA)
//
// Texts are UTF-16 with '/' separators and no trailing separator.
#pragma once

#include <string>
#include <string_view>

namespace vesk2::platform {

enum class KnownFolder { RoamingAppData, LocalAppData, CommonAppData };

// False when the folder cannot be determined (no home folder). With
// `create`, a missing folder is made (with its parents; exactly 0700 for
// per-user folders, 0755 for the common one, whatever the umask); a failure
// to make it is not reported.
bool GetKnownFolder(KnownFolder folder, std::u16string* path, bool create = false);

// Expands %LOCALAPPDATA%, %APPDATA% and %ProgramData% (names compared
// without regard to case) to the known folders, and any other %NAME% to the
// environment variable NAME; a name that is unset, or a lone '%', stays as
// written.
std::u16string ExpandFolderVariables(std::u16string_view text);

}  // namespace vesk2::platform
