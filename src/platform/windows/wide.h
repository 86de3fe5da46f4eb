// SPDX-License-Identifier: Apache-2.0
// Helpers of the Windows half: the system's wide text is UTF-16 in wchar_t,
// the library's is char16_t; both have the same 16-bit units.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vesk2::platform::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* W(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}
inline const char16_t* U(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

// A path for the system's file calls: every '/' made '\'.
inline std::wstring SystemPath(std::u16string_view path) {
    std::wstring out(path.begin(), path.end());
    for (wchar_t& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

// Whether the file calls can take `path` as it is (with '/' read as '\'):
// it stays below 248 units when made absolute, and no name in it ends in a
// dot or a space (file_path.cpp).
bool TakenAsWritten(std::u16string_view path);

// A path for the file calls: SystemPath when TakenAsWritten; otherwise the
// path made absolute and normalized as the system does ('.' and '..'
// resolved, the current folder or drive supplied), with the "\\?\" prefix
// when it is 248 units or more or holds a name ending in a dot or a space,
// which lifts the limit of 260 units, as the Linux half takes any path the
// system does. Throws std::bad_alloc.
std::wstring FilePath(std::u16string_view path);

// Keeps the thread's last-error code as it found it.
class KeepLastError {
  public:
    KeepLastError() : saved_(GetLastError()) {}
    ~KeepLastError() { SetLastError(saved_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

  private:
    DWORD saved_;
};

}  // namespace vesk2::platform::win
