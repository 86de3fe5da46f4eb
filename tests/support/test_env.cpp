// SPDX-License-Identifier: Apache-2.0
// Runs before main() in every test program: points the user's home, the XDG
// folders, the store directories and the emulated registry at a fresh
// temporary folder, so that no test reads or writes the real ones.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/isolated_env.h"
#include "support/temp_dir.h"

namespace vesk2test {
namespace {

struct RootHolder {
    std::filesystem::path root = MakeIsolatedRoot("vesk2-test");
    ~RootHolder() {
        if (std::getenv("VESK2_KEEP_TEST_ROOT")) return;
        RemoveTree(root);
#if !defined(_WIN32)
        std::error_code ec;
        // Shared-memory objects named after paths under the root (named
        // mutexes that tests make) would outlive the root.
        const std::string key = root.filename().string();
        std::filesystem::directory_iterator it("/dev/shm", ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().find(key) != std::string::npos) {
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
            }
        }
#endif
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
