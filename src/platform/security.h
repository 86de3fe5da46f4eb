// SPDX-License-Identifier: Apache-2.0
// Security descriptors. On Linux they are mapped to POSIX modes; on Windows
// the descriptors themselves are applied, and the modes only name which one
// (see platform/windows/security.cpp). The library names two
// descriptors in the platform's SDDL form:
//
//   "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;AU)"
//       full access for the system and administrators, read and execute for
//       authenticated users, inherited: folders 0755, files 0644
//   "D:(A;;GA;;;SY)(A;;GA;;;BA)"
//       the system and administrators only: folders 0700, files 0600
//
// A descriptor applies when a file or folder is created, and then exactly
// (the umask does not change it). On Linux "Administrators" are root and low
// integrity does not exist.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk2::platform {

struct SecurityModes {
    std::uint32_t folderMode;
    std::uint32_t fileMode;
};

// False for a descriptor other than the two above.
bool SecurityModesFromSddl(std::u16string_view sddl, SecurityModes* modes);

// The process counts as a member of the local Administrators group.
bool IsAdministrator();

// The process runs at low integrity (its token's integrity level is low).
// Linux has no integrity levels: never there.
bool IsLowIntegrity();

}  // namespace vesk2::platform
