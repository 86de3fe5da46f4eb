// SPDX-License-Identifier: Apache-2.0
// The isolating environment shared by the test programs and the fuzz
// programs: a fresh temporary folder in place of the user's home, the
// machine-wide folders and the registry.
#pragma once

#include <filesystem>
#include <string>

namespace vesk2test {

// Makes <TMPDIR or /tmp>/<prefix>-XXXXXX with home, home/.config,
// home/.local/share, global, registry and var-lib, and points HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME, VESK2_HOME, VESK2_GLOBAL,
// VESK2_REGISTRY_DIR and VESK2_COMMON_APPDATA at them, and sets the umask
// to 022 (the library reads no trust material others may write). Aborts
// when the folder cannot be made: nothing may then run against the real
// ones.
std::filesystem::path MakeIsolatedRoot(const std::string& prefix);

// Sets (to the UTF-8 text) or removes an environment variable, where the
// library reads it: the process's environment on Windows as well as the C
// library's copy.
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

}  // namespace vesk2test
