// SPDX-License-Identifier: Apache-2.0
// Temporary folders for tests, removed with everything in them.
#pragma once

#include <filesystem>
#include <string>

namespace vesk2test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The folder that this test process uses in place of the user's home, the
// machine-wide folders and the registry (see test_env.cpp).
const std::filesystem::path& IsolatedRoot();

// Removes the folder and everything in it, as far as it can, and gives up
// on what cannot be removed (a file another handle holds open on Windows):
// the C++ library's remove_all never ends there.
void RemoveTree(const std::filesystem::path& path);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vesk2test
