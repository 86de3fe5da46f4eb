// SPDX-License-Identifier: Apache-2.0
// Environment variables (the process's wide environment) and the user's
// profile folder.
#include "platform/environment.h"

#include <windows.h>

#include <vector>

#include "platform/text.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

bool WideValue(const char* name, std::u16string* value) {
    win::KeepLastError keep;
    std::u16string wideName = ToUtf16(name);
    std::vector<wchar_t> buffer(260);
    for (;;) {
        DWORD n =
            GetEnvironmentVariableW(win::W(wideName.c_str()), buffer.data(), DWORD(buffer.size()));
        if (n == 0) return false;  // unset or empty
        if (n < buffer.size()) {
            value->assign(win::U(buffer.data()), n);
            return true;
        }
        buffer.resize(n);  // n counts the terminator when the value did not fit
    }
}

// "X:\..." or "\\server\...": a path that does not depend on the working
// folder or drive.
bool IsAbsolute(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
           (path[1] == '\\' || path[1] == '/');
}

}  // namespace

bool EnvironmentValue(const char* name, std::string* value) {
    std::u16string wide;
    if (!WideValue(name, &wide)) return false;
    value->assign(ToUtf8(wide));
    return true;
}

bool UserHomeFolder(std::string* folder) {
    std::string home;
    if (!EnvironmentValue("USERPROFILE", &home) || !IsAbsolute(home)) return false;
    *folder = home;
    return true;
}

bool XdgFolder(const char* variable, const char* fallback, std::string* folder) {
    std::string value;
    if (EnvironmentValue(variable, &value) && IsAbsolute(value)) {
        *folder = value;
        return true;
    }
    if (!UserHomeFolder(&value)) return false;
    if (value.back() == '\\' || value.back() == '/') value.pop_back();
    *folder = value + "\\" + fallback;
    return true;
}

}  // namespace vesk2::platform
