// SPDX-License-Identifier: Apache-2.0
// The ANSI code page through MultiByteToWideChar (CP_ACP).
#include "platform/ansi_text.h"

#include <windows.h>

#include <climits>

#include "platform/windows/wide.h"

namespace vesk2::platform {

std::u16string AnsiToUtf16(std::string_view text) {
    win::KeepLastError keep;
    // The API takes the length as an int and fails for a length of 0. Empty input, oversized input
    // and a failed conversion all return an empty string.
    if (text.empty() || text.size() > INT_MAX) return std::u16string();
    // This first call only measures, giving the size for the second.
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (units <= 0) return std::u16string();
    std::u16string out(std::size_t(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()),
                        reinterpret_cast<wchar_t*>(out.data()), units);
    return out;
}

}  // namespace vesk2::platform
