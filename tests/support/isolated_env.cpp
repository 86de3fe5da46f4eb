// SPDX-License-Identifier: Apache-2.0
#include "support/isolated_env.h"

#if defined(_WIN32)
#include <windows.h>

#include <random>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace vesk2test {
namespace {

void SetVariable(const char* name, const std::filesystem::path& value) {
#if defined(_WIN32)
    // Both the system's environment (which the library reads) and the C
    // library's copy.
    std::wstring wideName(name, name + std::char_traits<char>::length(name));
    SetEnvironmentVariableW(wideName.c_str(), value.wstring().c_str());
    _wputenv_s(wideName.c_str(), value.wstring().c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::filesystem::path MakeUniqueFolder(const std::string& prefix) {
#if defined(_WIN32)
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) std::abort();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", unsigned(random()) & 0xFFFFFFu);
        std::filesystem::path candidate = base / (prefix + "-" + suffix);
        if (std::filesystem::create_directory(candidate, ec)) return candidate;
    }
    std::abort();
#else
    // Files and folders made by the tests are writable by their owner
    // only, as an administrator's are: the library does not read trust
    // material that others may change.
    umask(022);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
#endif
}

}  // namespace

void SetEnv(const char* name, const std::string& value) {
#if defined(_WIN32)
    SetVariable(name, std::filesystem::path(std::u8string(value.begin(), value.end())));
#else
    setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnv(const char* name) {
#if defined(_WIN32)
    std::wstring wideName(name, name + std::char_traits<char>::length(name));
    SetEnvironmentVariableW(wideName.c_str(), nullptr);
    _wputenv_s(wideName.c_str(), L"");
#else
    unsetenv(name);
#endif
}

std::filesystem::path MakeIsolatedRoot(const std::string& prefix) {
    std::filesystem::path root = MakeUniqueFolder(prefix);
    for (const char* sub :
         {"home", "home/.config", "home/.local/share", "global", "registry", "var-lib"}) {
        std::filesystem::create_directories(root / sub);
    }
    SetVariable("HOME", root / "home");
    SetVariable("XDG_CONFIG_HOME", root / "home/.config");
    SetVariable("XDG_DATA_HOME", root / "home/.local/share");
    SetVariable("VESK2_HOME", root / "home");
    SetVariable("VESK2_GLOBAL", root / "global");
    SetVariable("VESK2_REGISTRY_DIR", root / "registry");
    SetVariable("VESK2_COMMON_APPDATA", root / "var-lib");
    return root;
}

}  // namespace vesk2test
