// Helpers of the Windows half: the system's wide text is UTF-16 in wchar_t,
// the library's is char16_t; both have the same 16-bit units.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vesk2::win {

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

}  // namespace vesk2::win
