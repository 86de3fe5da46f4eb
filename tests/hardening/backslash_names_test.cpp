// SPDX-License-Identifier: Apache-2.0
// Paths handed in that hold '\': on Linux it is a character of a name, as
// the system reads it, never a separator. A folder whose name looks like a
// step to a parent is that folder and no other.
#include <set>
#include <string>

#include "hardening_fixture.h"

namespace hardeningtest {
namespace {

class BackslashNames : public HardeningTest {
  protected:
    void SetUp() override {
        HardeningTest::SetUp();
        WriteTrustStore();
    }
    // The sample tree (as WriteSampleFolder) at `folder`, with `one` as the
    // bytes of a/one.txt.
    void WriteTree(const fs::path& folder, const std::string& one) {
        WriteFileIn(folder, "top.txt", "top");
        WriteFileIn(folder, "a/one.txt", one);
        WriteFileIn(folder, "a/two.txt", "two");
        WriteFileIn(folder, "b/c/deep.txt", "deep");
    }
    void Sign(const fs::path& folder, const fs::path& manifest) {
        vesk2test::WriteFile(manifest, SignManifest(ManifestSpecOf(folder, false)));
    }
};

std::set<std::string> Names(const FileItem* list) {
    std::set<std::string> names;
    for (; list; list = list->next) names.insert(list->nameUtf8 ? list->nameUtf8 : "");
    return names;
}

// An upload folder holding an entry literally named "..\good" (another
// party's files) is not the separately signed folder "good" beside it.
TEST_F(BackslashNames, AFolderNamedLikeAStepUpIsNotItsParentsSibling) {
    const fs::path good = Folder("good");
    WriteTree(good, "one");
    Sign(good, Folder("good.manifest"));
    ASSERT_EQ(VerifyFolder(good.string(), Folder("good.manifest").string()), 0);

    const fs::path uploaded = Folder("uploads") / "..\\good";
    WriteTree(uploaded, "someone else's");
    const std::string given = (Folder("uploads") / "..\\good").string();
    EXPECT_EQ(VerifyFolder(given, Folder("good.manifest").string()), VESK2_ERR_HASH_MISMATCH);
    // Nothing else in the upload folder: the literal entry is what was read.
    fs::remove_all(uploaded);
    fs::create_directories(uploaded);
    EXPECT_NE(VerifyFolder(given, Folder("good.manifest").string()), 0);
}

// Every path handed in may hold '\' and names exactly that file or folder:
// the verified folder, the manifest, the store folders, the extra ACL
// folder, a certificate file and a list file.
TEST_F(BackslashNames, EveryPathNamesTheEntryItsBytesName) {
    // The stores move to folders whose names hold '\'; the entry trusting
    // the chain moves to the extra ACL folder.
    const fs::path global = Folder("glo\\bal"), home = Folder("ho\\me"), extra = Folder("ex\\tra");
    fs::rename(Global(), global);
    fs::create_directories(home);
    fs::create_directories(extra);
    fs::rename(global / "acl" / "install.acl", extra / "install.acl");
    ASSERT_EQ(Vesk2GlobalDirectoryA(global.string().c_str()), 0u);
    ASSERT_EQ(Vesk2HomeDirectoryA(home.string().c_str()), 0u);

    const fs::path folder = Folder("a\\b"), manifest = Folder("m\\n.manifest");
    WriteTree(folder, "one");
    Sign(folder, manifest);
    // Within the folder too: a file whose name holds '\' is one extra file.
    WriteFileIn(folder, "a/x\\y", "extra");
    // Beside it the folder that '\' read as a separator would reach.
    WriteTree(Folder("a") / "b", "other");

    Vesk2ManifestContext* context = nullptr;
    ASSERT_EQ(CreateManifestContextA(&context, folder.string().c_str(), manifest.string().c_str(),
                                     "(install)"),
              0u);
    SetExtraAclDirectoryA(context, extra.string().c_str());
    EXPECT_EQ(VerifyManifest(context, 0, 0), 0u);
    const std::string root = folder.string() + "/";
    const std::set<std::string> valid = Names(GetValidEntries(context));
    for (const char* name : {"a/one.txt", "a/two.txt", "b/c/deep.txt"}) {
        EXPECT_EQ(valid.count(root + name), 1u) << name;
    }
    EXPECT_EQ(Names(GetInvalidEntries(context)), std::set<std::string>{});
    EXPECT_EQ(Names(GetExtraEntries(context)).count(root + "a/x\\y"), 1u);
    DeleteManifestContext(context);

    // The list file, by a path and by its store name.
    const std::string stored = vesk2test::ReadFile(global / "cert" / StoredCrl().filename());
    const fs::path list = Folder("li\\st.crl");
    vesk2test::WriteFile(list, stored);
    for (const std::string& path : {list.string(), StoredCrl().filename().string()}) {
        Vesk2CrlRecord* record = nullptr;
        EXPECT_EQ(Vesk2CrlReadA(&record, path.c_str(), nullptr), 0u) << path;
        Vesk2CrlFree(record);
    }
    // A certificate file of a name holding '\'.
    const fs::path cert = Folder("ce\\rt.cert");
    vesk2test::WriteFile(cert, vesk2::producer::FileEncoding(
                                   vesk2::producer::MakeCertFile({{Chain()[0], "owner"}})));
    Vesk2CertRecord* record = nullptr;
    EXPECT_EQ(Vesk2CertReadA(&record, cert.string().c_str()), 0u);
    Vesk2CertFree(record);
    EXPECT_EQ(CheckCustomPath(u"x\\y.cert"), 0u);
    EXPECT_EQ(CheckCustomPath(u"x/y.cert"), 1u);

    Vesk2GlobalDirectoryA("");
    Vesk2HomeDirectoryA("");
}

}  // namespace
}  // namespace hardeningtest
