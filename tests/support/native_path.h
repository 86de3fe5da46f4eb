// SPDX-License-Identifier: Apache-2.0
// Paths in the form the library builds them on this system: '\' between
// names on Windows, '/' elsewhere.
#pragma once

#include <algorithm>
#include <string>

namespace vesk2test {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The path written with '/' in the system's form.
inline std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', kSeparator);
    return path;
}
inline std::u16string NativePath(std::u16string path) {
    std::replace(path.begin(), path.end(), u'/', static_cast<char16_t>(kSeparator));
    return path;
}

// The path in the system's form written with '/': it equals a '/' path
// exactly when it equals that path's NativePath. On Windows a path holding
// a '/' is not in the system's form; it comes back marked, so that it
// matches no path.
inline std::string PortablePath(std::string path) {
#if defined(_WIN32)
    if (path.find('/') != std::string::npos) return "<not native> " + path;
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// A path as the tools' text output shows names: on Linux a backslash shown
// as two, so that no name can pass for an escape; on Windows, where it is
// the separator and no name holds one, as it is.
inline std::string ShownPath(const std::string& path) {
#if defined(_WIN32)
    return path;
#else
    std::string shown;
    for (char c : path) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return shown;
#endif
}

}  // namespace vesk2test
