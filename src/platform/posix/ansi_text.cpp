// SPDX-License-Identifier: Apache-2.0
#include "platform/ansi_text.h"

#include "platform/text.h"

namespace vesk2::platform {

// Folder paths and environment values take this same conversion; no code page is consulted here.
std::u16string AnsiToUtf16(std::string_view text) {
    return ToUtf16(text);
}

}  // namespace vesk2::platform
