// SPDX-License-Identifier: Apache-2.0
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vesk2::platform {

bool EnvironmentValue(const char* name, std::string* value) {
    // secure_getenv gives null in a process run with raised privileges (set-user-ID, for example),
    // so its caller's environment cannot steer the folders. An empty value counts as unset.
    const char* text = secure_getenv(name);
    if (!text || !*text) return false;
    value->assign(text);
    return true;
}

bool UserHomeFolder(std::string* folder) {
    std::string home;
    if (EnvironmentValue("HOME", &home) && home[0] == '/') {
        *folder = home;
        return true;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return false;
    }
    // pw_dir points into the local buffer, so the text must be copied before returning.
    folder->assign(found->pw_dir);
    return true;
}

bool XdgFolder(const char* variable, const char* fallback, std::string* folder) {
    std::string value;
    // A relative value is passed over like an unset one, and the fallback below the home folder is
    // used.
    if (EnvironmentValue(variable, &value) && value[0] == '/') {
        *folder = value;
        return true;
    }
    if (!UserHomeFolder(&value)) return false;
    if (value.size() > 1 && value.back() == '/') value.pop_back();
    *folder = value + "/" + fallback;
    return true;
}

}  // namespace vesk2::platform
