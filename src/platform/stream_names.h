// SPDX-License-Identifier: Apache-2.0
// Names that would reach a file's alternate data stream rather than a file
// of their own: on Windows "file.txt:stream" names a hidden stream of
// file.txt, so no name in a folder can hold ':'. On Linux ':' is an
// ordinary character of names (man pages such as File::Spec.3perl.gz hold
// it).
#pragma once

#include <string_view>

#include "system_traits.h"

namespace vesk2::platform {

inline constexpr bool kColonNamesAStream = system::kColonNamesAStream;

// Whether `name` (one name, no separators) would name a data stream.
inline bool NamesAStream(std::u16string_view name) {
    return kColonNamesAStream && name.find(u':') != std::u16string_view::npos;
}

}  // namespace vesk2::platform
