// SPDX-License-Identifier: Apache-2.0
#include "support/temp_dir.h"

#if defined(_WIN32)
#include <random>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vesk2test {

TempDir::TempDir() {
#if defined(_WIN32)
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "tmp-%06x", unsigned(random()) & 0xFFFFFFu);
        // False means the name is already taken, so another is tried.
        if (std::filesystem::create_directory(IsolatedRoot() / name)) {
            path_ = IsolatedRoot() / name;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
#else
    std::string pattern = (IsolatedRoot() / "tmp-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    RemoveTree(path_);
}

void RemoveTree(const std::filesystem::path& path) {
    std::error_code ec;
#if defined(_WIN32)
    // Each entry is tried once.
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) {
        std::error_code kind;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, kind)))
            RemoveTree(entry);
        else
            std::filesystem::remove(entry, kind);
    }
    std::filesystem::remove(path, ec);
#else
    std::filesystem::remove_all(path, ec);
#endif
}

std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Missing parent folders are made, so callers need not prepare them.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace vesk2test
