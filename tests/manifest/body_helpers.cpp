// SPDX-License-Identifier: Apache-2.0
#include "body_helpers.h"

#include <algorithm>

#include "base/text_routines.h"
#include "interface/outcome_lists.h"
#include "platform/text.h"
#include "spki/file_digest.h"
#include "support/native_path.h"

namespace bodytest {

// The name "top" becomes 3:top. Bytes go in unchecked, so tests can also build names and digests
// that the parser must refuse.
std::string Atom(std::string_view bytes) {
    return std::to_string(bytes.size()) + ":" + std::string(bytes);
}

std::string FileEntry(std::string_view name, std::string_view digest) {
    return "(4:file" + Atom(name) + Atom("0") + Atom(digest) + ")";
}

// The entries must be encoded already, since they are pasted in as they are.
std::string DirEntry(std::string_view name, const std::string& entries) {
    return "(3:dir" + Atom(name) + Atom("0") + entries + ")";
}

std::string Body(const std::string& entries, std::string_view token) {
    return "(4:body(12:random-token" + Atom(token) + ")" + entries + ")";
}

std::string Sha256(const std::string& bytes) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f", bytes);
    std::uint8_t digest[32];
    std::uint32_t length = sizeof digest;
    std::u16string path = vesk2::platform::ToUtf16((dir / "f").string());
    EXPECT_EQ(vesk2::spki::FileDigest(path.c_str(), digest, &length, nullptr),
              vesk2::platform::kOk);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::vector<std::string> ListNames(const FileItem* list, const std::string& root) {
    std::vector<std::string> names;
    for (; list; list = list->next) {
        std::string name = list->nameUtf8 ? list->nameUtf8 : "";
        if (!root.empty() && name.rfind(root + vesk2test::kSeparator, 0) == 0)
            name = name.substr(root.size() + 1);
        else if (name == root)
            name = ".";
        name = vesk2test::PortablePath(name);
        if (list->isDirectory) name += "/";
        names.push_back(name);
    }
    return names;
}

Outcomes Read(const Vesk2ManifestContext& context, const std::string& root) {
    auto set = [&](const FileItem* list) {
        // The set sorts the names and drops repeats; tests that count copies call ListNames
        // directly.
        std::vector<std::string> names = ListNames(list, root);
        return std::set<std::string>(names.begin(), names.end());
    };
    return {set(context.valid), set(context.invalid), set(context.missing), set(context.extra)};
}

void PrintTo(const Outcomes& outcomes, std::ostream* os) {
    auto print = [&](const char* label, const std::set<std::string>& names) {
        *os << label << " {";
        for (const auto& name : names) *os << " " << name;
        *os << " } ";
    };
    print("valid", outcomes.valid);
    print("invalid", outcomes.invalid);
    print("missing", outcomes.missing);
    print("extra", outcomes.extra);
}

void FolderTest::Write(const std::string& relative, const std::string& bytes) {
    fs::path path = Root() / relative;
    fs::create_directories(path.parent_path());
    vesk2test::WriteFile(path, bytes);
}

std::string FolderTest::Entry(const std::string& relative, std::string_view name) {
    std::string bytes = vesk2test::ReadFile(Root() / relative);
    // This string must outlive the FileEntry call, because the view passed there may point into
    // it.
    std::string own = fs::path(relative).filename().string();
    return FileEntry(name.empty() ? std::string_view(own) : name, Sha256(bytes));
}

Vesk2ManifestContext& FolderTest::Context() {
    if (!context_) {
        context_ = std::make_unique<Vesk2ManifestContext>();
        std::u16string folder = vesk2::platform::ToUtf16(RootText());
        context_->folderPath.reset(vesk2::base::DuplicateText(folder.c_str()));
    }
    return *context_;
}

vesk2::platform::Result FolderTest::Verify(const std::string& body) {
    Buffer buffer(body);
    Vesk2ManifestContext& context = Context();
    context.ClearOutcomes();
    return vesk2::api::VerifyFolder(&context, buffer.get(), context.folderPath.get());
}

}  // namespace bodytest
