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

// A path for the file calls: SystemPath, and an absolute path of 248 units
// or more (the longest folder the classic calls create is 247) gets the
// "\\?\" prefix, which lifts their limit of 260 units, as the Linux half
// takes any path the system does.
inline std::wstring FilePath(std::u16string_view path) {
    std::wstring out = SystemPath(path);
    if (out.size() < 248 || out.rfind(L"\\\\?\\", 0) == 0) return out;
    if (out.size() >= 3 && out[1] == L':' && out[2] == L'\\') return L"\\\\?\\" + out;
    if (out.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + out.substr(2);
    return out;
}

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
