// SPDX-License-Identifier: Apache-2.0
// The form in which a path reaches the system's file calls. The classic
// form is limited to 260 units and is cleaned by the system before use
// ('.' and '..' resolved, trailing dots and spaces of names dropped); the
// "\\?\" form has no such limit and is taken literally. So a path gets the
// "\\?\" form only once it is absolute and normalized as the system would
// normalize it, and only when it needs it: when it is long, or when a name
// in it ends in a dot or a space (such a name can only come from the disk,
// through the directory search, and the classic form would reach another
// file).
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/wide.h"

namespace vesk2::platform::win {
namespace {

// The longest folder the classic calls create is 247 units.
constexpr std::size_t kClassicLimit = 248;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A name the classic form would change: it ends in a dot or a space and is
// neither "." nor "..".
bool EndsInDotOrSpace(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.back() == L'.' || name.back() == L' ';
}

bool HasNameEndingInDotOrSpace(std::wstring_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (EndsInDotOrSpace(path.substr(start, i - start))) return true;
            start = i + 1;
        }
    }
    return false;
}

bool HasDrive(std::wstring_view path) {
    return path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0]);
}

// What the system makes of `path` alone ("X:" is that drive's current
// folder, "\" the root of the current drive, "." the current folder).
std::wstring FullPathOf(const wchar_t* path) {
    DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring out(size, L'\0');
    DWORD length = GetFullPathNameW(path, size, out.data(), nullptr);
    if (length == 0 || length >= size) return {};
    out.resize(length);
    return out;
}

// The length of the root of a fully qualified path: "X:\" or
// "\\server\share\" (0 when it is neither).
std::size_t RootLength(std::wstring_view path) {
    if (HasDrive(path) && path.size() >= 3 && path[2] == L'\\') return 3;
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\') return 0;
    std::size_t server = path.find(L'\\', 2);
    if (server == std::wstring_view::npos || server == 2) return 0;
    std::size_t share = path.find(L'\\', server + 1);
    if (share == server + 1) return 0;
    return share == std::wstring_view::npos ? path.size() : share + 1;
}

// `path` ('\' separated) made fully qualified, as the system does for the
// classic form; empty when the system gives no base for it.
std::wstring Absolute(const std::wstring& path) {
    if (RootLength(path) != 0) return path;
    std::wstring base;
    std::size_t rest = 0;
    if (HasDrive(path)) {
        // "X:name": below the current folder of drive X.
        const wchar_t drive[3] = {path[0], L':', L'\0'};
        base = FullPathOf(drive);
        rest = 2;
    } else if (!path.empty() && path[0] == L'\\') {
        // "\name": below the root of the current drive.
        base = FullPathOf(L"\\");
        rest = 1;
    } else {
        base = FullPathOf(L".");
    }
    if (base.empty()) return {};
    if (base.back() != L'\\') base += L'\\';
    return base + path.substr(rest);
}

// '.' and '..' resolved (never above the root) and empty names dropped,
// names kept as they are.
std::wstring Normalized(const std::wstring& path) {
    const std::size_t root = RootLength(path);
    if (root == 0) return path;
    std::wstring out = path.substr(0, root);
    if (out.back() != L'\\') out += L'\\';
    const std::size_t floor = out.size();
    std::size_t start = root;
    for (std::size_t i = root; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != L'\\') continue;
        std::wstring_view name(path.data() + start, i - start);
        start = i + 1;
        if (name.empty() || name == L".") continue;
        if (name == L"..") {
            if (out.size() > floor) {
                out.resize(out.size() - 1);  // its separator
                out.resize(out.rfind(L'\\') + 1);
            }
            continue;
        }
        out.append(name);
        out += L'\\';
    }
    if (out.size() > floor) out.pop_back();
    return out;
}

}  // namespace

bool TakenAsWritten(std::u16string_view path) {
    std::wstring_view text(reinterpret_cast<const wchar_t*>(path.data()), path.size());
    // The "\\?\" and "\\.\" forms are the caller's own.
    if (text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) &&
        (text[2] == L'?' || text[2] == L'.') && IsSeparator(text[3])) {
        return true;
    }
    if (HasNameEndingInDotOrSpace(text)) return false;
    // Made absolute the path grows by at most its base; resolving '..'
    // only shortens it.
    if (HasDrive(text)) {
        return text.size() >= 3 && IsSeparator(text[2]) && text.size() < kClassicLimit;
    }
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        return text.size() < kClassicLimit;
    }
    if (!text.empty() && IsSeparator(text[0])) return text.size() + 2 < kClassicLimit;
    DWORD current = GetCurrentDirectoryW(0, nullptr);  // with its terminator
    return current != 0 && text.size() + current < kClassicLimit;
}

std::wstring FilePath(std::u16string_view path) {
    std::wstring out = SystemPath(path);
    if (TakenAsWritten(path)) return out;
    std::wstring full = Absolute(out);
    if (full.empty()) return out;
    full = Normalized(full);
    if (full.size() < kClassicLimit && !HasNameEndingInDotOrSpace(full)) return full;
    if (full[0] == L'\\') return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace vesk2::platform::win
