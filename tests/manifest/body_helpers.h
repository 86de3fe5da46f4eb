// SPDX-License-Identifier: Apache-2.0
// Hand-built manifest bodies and a folder on disk to check them against.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest_context.h"
#include "sexp/byte_buffer.h"
#include "support/byte_source.h"
#include "support/temp_dir.h"

namespace bodytest {

namespace fs = std::filesystem;

// Canonical atoms and entries of a body.
std::string Atom(std::string_view bytes);
std::string FileEntry(std::string_view name, std::string_view digest);
std::string DirEntry(std::string_view name, const std::string& entries);
std::string Body(const std::string& entries, std::string_view token = "tokn");

// The SHA-256 of some bytes, through the library's file digest.
std::string Sha256(const std::string& bytes);

// A byte source holding a copy of the bytes.
struct Buffer : vesk2test::ByteSource {
    using ByteSource::ByteSource;
    vesk2::sexp::ByteBuffer* get() { return In(); }
};

// The four lists of a context as names relative to `root` (a trailing "/"
// marks a folder), each sorted.
struct Outcomes {
    std::set<std::string> valid, invalid, missing, extra;
    bool operator==(const Outcomes&) const = default;
};
std::vector<std::string> ListNames(const FileItem* list, const std::string& root);
Outcomes Read(const Vesk2ManifestContext& context, const std::string& root);
void PrintTo(const Outcomes& outcomes, std::ostream* os);

class FolderTest : public testing::Test {
  public:
    fs::path Root() const { return dir_ / "folder"; }
    std::string RootText() const { return Root().string(); }
    // Writes a file below the folder, making its parents.
    void Write(const std::string& relative, const std::string& bytes);
    // The file entry of a file written with Write (its own name, or `name`).
    std::string Entry(const std::string& relative, std::string_view name = {});

    // A context for the folder whose options the test sets directly.
    Vesk2ManifestContext& Context();
    // VerifyFolder of a body over the folder: the outcomes in the context.
    vesk2::platform::Result Verify(const std::string& body);
    Outcomes Lists() { return Read(Context(), RootText()); }

    vesk2test::TempDir dir_;
    std::unique_ptr<Vesk2ManifestContext> context_;
};

}  // namespace bodytest
