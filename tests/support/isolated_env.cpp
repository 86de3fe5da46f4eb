#include "support/isolated_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vesk2test {

std::filesystem::path MakeIsolatedRoot(const std::string& prefix) {
    // Files and folders made by the tests are writable by their owner
    // only, as an administrator's are: the library does not read trust
    // material that others may change.
    umask(022);
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    std::filesystem::path root(pattern);
    for (const char* sub :
         {"home", "home/.config", "home/.local/share", "global", "registry", "var-lib"}) {
        std::filesystem::create_directories(root / sub);
    }
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    setenv("VESK2_HOME", (root / "home").c_str(), 1);
    setenv("VESK2_GLOBAL", (root / "global").c_str(), 1);
    setenv("VESK2_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("VESK2_COMMON_APPDATA", (root / "var-lib").c_str(), 1);
    return root;
}

}  // namespace vesk2test
