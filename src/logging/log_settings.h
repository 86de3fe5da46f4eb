// SPDX-License-Identifier: Apache-2.0
// Where a log file lies and how it is configured: the registry values
// under HKEY_LOCAL_MACHINE\SOFTWARE\Kavrin\ORN\Logging (32-bit view), the
// per-user and machine-wide roots, the file path and its mutex name.
#pragma once

#include <cstdint>
#include <string>

namespace vesk2::log {

inline constexpr std::uint32_t kSettingAbsent = 0xFFFFFFFF;

// A 32-bit value looked up at three key levels: Logging\component\name,
// then Logging\component (at these two a stored 0xFFFFFFFF counts as
// absent), then Logging itself with `fallback` as the default.
std::uint32_t ReadLogSetting(const char16_t* value, const char16_t* component, const char16_t* name,
                             std::uint32_t fallback);

// The root folder of the log tree, separated with the system's separator
// (platform/path_separator.h); false when none is found.
// Per-user: HKCU RootPath, HKCU Shell Folders "Local AppData",
// %LOCALAPPDATA%. Machine-wide: HKLM RootPath, HKLM Shell Folders
// "Common AppData", %ProgramData%.
bool FindLogRoot(bool perUser, bool lowIntegrity, std::u16string* root);

// root/Kavrin/Log/component/name.log, and root/Kavrin itself; false when
// the texts do not fit.
bool MakeLogPath(const std::u16string& root, const char16_t* component, const char16_t* name,
                 std::u16string* path, std::u16string* kavrinFolder);

// "Global\KvOrnLogging_" (or "Local\..." at low integrity) followed by the
// path with every separator turned into '_'.
std::u16string LogMutexName(const std::u16string& path, bool lowIntegrity);

// Generation k of a log file: ".k" inserted before the file name's last
// '.', or appended when it has none; generation 0 is the path itself.
std::u16string GenerationName(const std::u16string& path, std::uint32_t generation);

}  // namespace vesk2::log
