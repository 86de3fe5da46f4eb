// Runs before main() in every test program: points the user's home, the XDG
// folders, the store directories and the emulated registry at a fresh
// temporary folder, so that no test reads or writes the real ones.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vesk2test {
namespace {

std::filesystem::path MakeRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vesk2-test-XXXXXX";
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

struct RootHolder {
    std::filesystem::path root = MakeRoot();
    ~RootHolder() {
        std::error_code ec;
        if (std::getenv("VESK2_KEEP_TEST_ROOT")) return;
        std::filesystem::remove_all(root, ec);
        // The named mutexes of logs written under the root (by this program
        // or the programs it ran) are shared-memory objects named after the
        // log's path; they would outlive the root.
        const std::string key = root.filename().string();
        std::filesystem::directory_iterator it("/dev/shm", ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().find(key) != std::string::npos) {
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
            }
        }
    }
};

RootHolder& Holder() {
    static RootHolder holder;
    return holder;
}

// Force the set-up at load time.
[[maybe_unused]] const bool g_ready = (Holder(), true);

}  // namespace

const std::filesystem::path& IsolatedRoot() {
    return Holder().root;
}

}  // namespace vesk2test
