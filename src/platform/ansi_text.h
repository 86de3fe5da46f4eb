// SPDX-License-Identifier: Apache-2.0
// The system's narrow "ANSI" code page, which the logger's narrow entries
// take: UTF-8 on Linux (the conversions of platform/text.h); on Windows the
// process's ANSI code page, converted by the system. UTF-8 texts (the
// exports' A forms, manifests, file names) never go through these.
#pragma once

#include <string>
#include <string_view>

namespace vesk2::platform {

// May throw std::bad_alloc.
std::u16string AnsiToUtf16(std::string_view text);

}  // namespace vesk2::platform
