// SPDX-License-Identifier: Apache-2.0
// Hostile and broken inputs made with the producer toolkit: oversized and
// deeply nested files, boundary atoms, every truncation and every changed
// byte of a signed manifest, unusual entry names, and folders whose entries
// are not plain files.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <iterator>
#include <string>
#include <vector>

#include "hardening_fixture.h"
#include "log_test_support.h"
#include "logging/log_settings.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "stores/cert_sequence.h"
#include "vesk2.h"

namespace hardeningtest {
namespace {

std::string Nested(std::size_t depth) {
    return std::string(depth, '(') + std::string(depth, ')');
}

class HostileInputs : public HardeningTest {
  protected:
    void SetUp() override {
        HardeningTest::SetUp();
        WriteTrustStore();
        folder_ = WriteSampleFolder();
        manifest_ = Folder("data.manifest");
    }
    std::int64_t Verify(const std::string& manifestBytes) {
        vesk2test::WriteFile(manifest_, manifestBytes);
        return VerifyFolder(folder_.string(), manifest_.string());
    }
    std::int64_t VerifySpec(const vesk2::producer::ManifestSpec& plan) {
        return Verify(SignManifest(plan));
    }

    fs::path folder_;
    fs::path manifest_;
};

TEST_F(HostileInputs, ManifestSizeLimit) {
    const std::string valid = SignManifest(ManifestSpecOf(folder_, false));
    constexpr std::size_t kLimit = 32u << 20;
    EXPECT_EQ(Verify(valid + std::string(kLimit + 1 - valid.size(), ' ')), 19);
    EXPECT_NE(Verify(valid + std::string(kLimit - valid.size(), ' ')), 19);
}

TEST_F(HostileInputs, MillionNestedLists) {
    const std::string deep = Nested(1000000);
    // The readers refuse the depth.
    vesk2::sexp::ByteBuffer source;
    ASSERT_EQ(source.AttachCopy(deep.data(), static_cast<std::int32_t>(deep.size())),
              vesk2::platform::kOk);
    Ref<vesk2::sexp::SExpression> list;
    EXPECT_EQ(vesk2::sexp::ReadList(list.Out(), &source, nullptr), VESK2_ERR_INVALID_S_EXPRESSION);
    // A manifest, a certificate file and a certificate inside one.
    EXPECT_NE(Verify("(8:manifest" + deep + ")"), 0);
    const std::string valid = SignManifest(ManifestSpecOf(folder_, false));
    const std::size_t body = valid.find("(4:body");
    ASSERT_NE(body, std::string::npos);
    EXPECT_NE(Verify(valid.substr(0, body) + deep + valid.substr(body)), 0);
    fs::create_directories(Home() / "cert");
    for (const std::string& file :
         {"(8:sequence" + deep + ")", "(8:sequence(4:cert" + deep + "))"}) {
        vesk2test::WriteFile(Home() / "cert" / "deep.cert", file);
        vesk2::stores::CertSequence* read = nullptr;
        EXPECT_NE(vesk2::stores::LoadCertFile(&read, u"deep", vesk2::sexp::kLocationHome, nullptr),
                  vesk2::platform::kOk);
        EXPECT_EQ(read, nullptr);
    }
    // An ACL entry file that nests too deep is passed over: the others
    // still authorize the manifest.
    vesk2test::WriteFile(Global() / "acl" / "deep.acl", "(5:entry" + deep + ")");
    EXPECT_EQ(Verify(valid), 0);
}

TEST_F(HostileInputs, BoundaryAtoms) {
    struct Case {
        const char* what;
        std::size_t commentLength;
        std::int64_t result;
    } cases[] = {{"8192 bytes", 8192, 0}, {"8193 bytes", 8193, 14}};
    for (const Case& c : cases) {
        vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
        plan.comment = std::string(c.commentLength, 'c');
        EXPECT_EQ(VerifySpec(plan), c.result) << c.what;
    }
    // A five-digit length on an atom that is read (the time of signing).
    const std::string valid = SignManifest(ManifestSpecOf(folder_, false));
    const std::string time = "(15:time-of-signing19:";
    const std::size_t at = valid.find(time);
    ASSERT_NE(at, std::string::npos);
    for (const char* length : {"00019", "10000", "99999"}) {
        std::string changed = valid;
        changed.replace(at, time.size(), std::string("(15:time-of-signing") + length + ":");
        EXPECT_EQ(Verify(changed), 14) << length;
    }
}

TEST_F(HostileInputs, TruncatedManifestNeverVerifies) {
    const std::string valid = SignManifest(ManifestSpecOf(folder_, false));
    ASSERT_EQ(Verify(valid), 0);
    for (std::size_t cut = 0; cut < valid.size(); ++cut) {
        const std::int64_t code = Verify(valid.substr(0, cut));
        ASSERT_NE(code, 0) << "cut at " << cut;
    }
}

// Every byte changed in turn: the manifest still verifies only where the
// byte is read without being checked. Those offsets are pinned: they lie in
// the literal "(3:crl" that opens the revocation section (its name is
// skipped, not compared).
TEST_F(HostileInputs, ChangedByteVerifiesOnlyWhereUnchecked) {
    const std::string valid = SignManifest(ManifestSpecOf(folder_, false));
    ASSERT_EQ(Verify(valid), 0);
    const std::size_t crl = valid.find("(3:crl");
    ASSERT_NE(crl, std::string::npos);
    std::vector<std::size_t> accepted;
    for (std::size_t at = 0; at < valid.size(); ++at) {
        std::string changed = valid;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        if (Verify(changed) == 0) accepted.push_back(at);
    }
    const std::vector<std::size_t> literal = {crl, crl + 1, crl + 2, crl + 3, crl + 4, crl + 5};
    EXPECT_EQ(accepted, literal);
}

TEST_F(HostileInputs, EntryNamesThatLeaveTheFolder) {
    vesk2test::WriteFile(Folder("outside.txt"), "outside");
    const std::string digest = vesk2::producer::Digest(vesk2::producer::HashAlg::Sha256, "outside");
    const std::vector<std::string> names = {"../outside.txt",
                                            "..",
                                            ".",
                                            "a/../../outside.txt",
                                            "..\\outside.txt",
                                            std::string("top.txt\0x", 9),
                                            ""};
    for (const std::string& name : names) {
        vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
        plan.body = vesk2::producer::BodySexp(
            "tokn", {vesk2::producer::FileEntry(name, "7", digest),
                     vesk2::producer::FileEntry(
                         "top.txt", "3",
                         vesk2::producer::Digest(vesk2::producer::HashAlg::Sha256, "top"))});
        EXPECT_NE(VerifySpec(plan), 0) << name;
    }
}

TEST_F(HostileInputs, CaseCollidingFilesOnDisk) {
#if defined(_WIN32)
    GTEST_SKIP() << "Linux only: a Windows folder cannot hold two names that differ in case only";
#endif
    // Names match without regard to case, so a second file whose name
    // differs only in case is never taken for a second listed entry: one of
    // the two is checked against the entry and the other is extra.
    const std::string bytes = SignManifest(ManifestSpecOf(folder_, false));
    WriteFileIn(folder_, "a/ONE.txt", "other");
    vesk2test::WriteFile(manifest_, bytes);
    Vesk2ManifestContext* context = nullptr;
    ASSERT_EQ(CreateManifestContextA(&context, folder_.string().c_str(), manifest_.string().c_str(),
                                     "(install)"),
              0u);
    FailOnExtraEntries(context);
    EXPECT_NE(VerifyManifest(context, 0, 0), 0u);
    std::vector<std::string> seen;
    for (FileItem* list : {GetValidEntries(context), GetInvalidEntries(context),
                           GetExtraEntries(context), GetMissingEntries(context)}) {
        std::string names;
        for (FileItem* item = list; item; item = item->next)
            names += std::string(item->nameUtf8) + " ";
        seen.push_back(names);
    }
    DeleteManifestContext(context);
    EXPECT_NE(seen[0].find("/a/one.txt "), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1], "");
    EXPECT_NE(seen[2].find("/a/ONE.txt "), std::string::npos) << seen[2];
    EXPECT_EQ(seen[3], "");
}

// The second atom of the body's entry of a/one.txt, the file the size tests
// change.
std::string& SecondAtomOfOne(vesk2::producer::ManifestSpec& plan) {
    for (Sexp& entry : plan.body.items) {
        if (vesk2::producer::NameOf(entry) != "dir" || entry.items[1].bytes != "a") continue;
        for (Sexp& file : entry.items) {
            if (file.isList && file.items[1].bytes == "one.txt") return file.items[2].bytes;
        }
    }
    ADD_FAILURE() << "no entry a/one.txt";
    static std::string none;
    return none;
}

TEST_F(HostileInputs, OnlyVersionOneOneDeclaresSizes) {
    // The same entries, the size of a/one.txt given wrong: only (version 1
    // 1) takes the atom as a size; any other second version atom leaves it
    // uninterpreted, and the file is hashed as before.
    struct Case {
        const char* minor;
        const char* one;  // a/one.txt's bytes on disk
        std::int64_t code;
    } cases[] = {
        {"1", "1", VESK2_ERR_HASH_MISMATCH},  // 1 byte on disk, 2 declared
        {"0", "1", 0},                        // hashed: the signed byte
        {"0", "3", VESK2_ERR_HASH_MISMATCH},  // hashed: another byte
        {"7", "1", 0},
    };
    for (const Case& c : cases) {
        vesk2test::WriteFile(folder_ / "a/one.txt", "1");
        vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
        plan.versionMinor = c.minor;
        std::string& second = SecondAtomOfOne(plan);
        ASSERT_EQ(second, "1");
        second = "2";
        vesk2test::WriteFile(manifest_, SignManifest(plan));
        vesk2test::WriteFile(folder_ / "a/one.txt", c.one);
        for (std::uint32_t threads : {1u, 8u}) {
            EXPECT_EQ(VerifyFolder(folder_.string(), manifest_.string(), "(install)", threads),
                      c.code)
                << c.minor << " " << c.one << " " << threads;
        }
    }
    // A second atom that is not a decimal numeral makes the body malformed.
    vesk2test::WriteFile(folder_ / "a/one.txt", "1");
    vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
    SecondAtomOfOne(plan) = "one";
    vesk2test::WriteFile(manifest_, SignManifest(plan));
    EXPECT_EQ(VerifyFolder(folder_.string(), manifest_.string()), VESK2_ERR_PARSE_FILE);
    plan.versionMinor = "0";
    vesk2test::WriteFile(manifest_, SignManifest(plan));
    EXPECT_EQ(VerifyFolder(folder_.string(), manifest_.string()), 0);
}

#if !defined(_WIN32)
// Linux only from here: symbolic links, /proc, fork with a file size limit,
// POSIX modes and the emulated registry's hive files.
TEST_F(HostileInputs, LinksAreCheckedAsWhatTheyName) {
    // Pinned: a link in the verified folder is read through, as the
    // platform's own file access does: a link to a file outside is that
    // file, a link to a folder outside is that folder.
    WriteFileIn(Folder("outside"), "x.txt", "x");
    vesk2test::WriteFile(Folder("target.txt"), "target");
    auto sha = [](const std::string& bytes) {
        return vesk2::producer::Digest(vesk2::producer::HashAlg::Sha256, bytes);
    };
    // The body is made before the links exist, and lists them by hand.
    vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
    fs::create_symlink(Folder("target.txt"), folder_ / "link.txt");
    fs::create_directory_symlink(Folder("outside"), folder_ / "linked");
    plan.body.items.push_back(vesk2::producer::FileEntry("link.txt", "6", sha("target")));
    plan.body.items.push_back(vesk2::producer::DirEntry(
        "linked", "0", {vesk2::producer::FileEntry("x.txt", "1", sha("x"))}));
    EXPECT_EQ(VerifySpec(plan), 0);
    // The same links with other contents behind them are invalid.
    vesk2test::WriteFile(Folder("target.txt"), "changed");
    EXPECT_EQ(VerifySpec(plan), VESK2_ERR_HASH_MISMATCH);
}

TEST_F(HostileInputs, UnreadableFile) {
    // A file whose reading fails after it opens: the process's own memory
    // file reads with an error at offset 0.
    fs::create_symlink("/proc/self/mem", folder_ / "mem.bin");
    vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
    plan.body.items.push_back(vesk2::producer::FileEntry(
        "mem.bin", "0", vesk2::producer::Digest(vesk2::producer::HashAlg::Sha256, "")));
    EXPECT_NE(VerifySpec(plan), 0);
    // A file that is not what its size said while it is read: the
    // process's status file stats as empty yet reads as text that changes
    // from one read to the next.
    fs::remove(folder_ / "mem.bin");
    fs::create_symlink("/proc/self/status", folder_ / "status");
    plan = ManifestSpecOf(folder_, false);
    plan.body.items.push_back(vesk2::producer::FileEntry(
        "status", "0", vesk2::producer::Digest(vesk2::producer::HashAlg::Sha256, "")));
    EXPECT_EQ(VerifySpec(plan), VESK2_ERR_HASH_MISMATCH);
    fs::remove(folder_ / "status");
    if (geteuid() != 0) {
        chmod((folder_ / "top.txt").c_str(), 0);
        EXPECT_NE(VerifySpec(ManifestSpecOf(folder_, false)), 0);
        chmod((folder_ / "top.txt").c_str(), 0644);
    }
}

TEST_F(HostileInputs, StoreThatCannotBeWritten) {
    // The manifest carries a newer list than the stored one; the store
    // cannot take it. The verification still succeeds and the stored file
    // stays as it was.
    const std::string old = vesk2test::ReadFile(StoredCrl());
    const std::string manifest = SignManifest(ManifestSpecOf(folder_));
    vesk2test::WriteFile(manifest_, manifest);
    const std::string folderText = folder_.string(), manifestText = manifest_.string();
    // Files cannot grow past 64 bytes in a child process (root included).
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(static_cast<int>(VerifyFolder(folderText, manifestText)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(vesk2test::ReadFile(StoredCrl()) == old);
    EXPECT_EQ(std::distance(fs::directory_iterator(Global() / "cert"), fs::directory_iterator()),
              1);
    // A store folder without write permission (meaningless for root).
    if (geteuid() != 0) {
        chmod((Global() / "cert").c_str(), 0555);
        const std::int64_t code = Verify(manifest);
        chmod((Global() / "cert").c_str(), 0755);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(vesk2test::ReadFile(StoredCrl()) == old);
    }
}

TEST_F(HostileInputs, DeclaredSizesSpareSparseFiles) {
    // In a manifest of version 1 1 each file entry declares the file's size:
    // a listed file replaced by a sparse file of 1 TiB is invalid without
    // being read (read, it would keep each hashing thread busy for hours).
    vesk2::producer::ManifestSpec plan = ManifestSpecOf(folder_, false);
    plan.versionMinor = "1";
    vesk2test::WriteFile(manifest_, SignManifest(plan));
    const std::string two = vesk2test::ReadFile(folder_ / "a/two.txt");
    std::error_code ec;
    fs::resize_file(folder_ / "a/two.txt", std::uintmax_t(1) << 40, ec);
    if (ec) GTEST_SKIP() << "the file system makes no sparse file of 1 TiB: " << ec.message();
    for (std::uint32_t threads : {1u, 8u}) {
        EXPECT_EQ(VerifyFolder(folder_.string(), manifest_.string(), "(install)", threads),
                  VESK2_ERR_HASH_MISMATCH)
            << threads;
    }
    vesk2test::WriteFile(folder_ / "a/two.txt", two);
    ASSERT_EQ(VerifyFolder(folder_.string(), manifest_.string()), 0);
}

TEST(HostileRegistry, MachineHiveThatOthersCanWriteIsIgnored) {
    // The logger's size setting from the machine hive: taken only from a
    // file that no other user can write.
    struct Case {
        mode_t mode;
        std::uint32_t expected;
    } cases[] = {{0644, 7}, {0600, 7}, {0664, 100}, {0646, 100}, {0666, 100}};
    for (const Case& c : cases) {
        logtest::WriteLoggingHives("", {{"", "LogMaxSizeKB", 7}});
        chmod(
            vesk2::platform::RegistryHivePath(vesk2::platform::RegistryHive::LocalMachine).c_str(),
            c.mode);
        EXPECT_EQ(vesk2::log::ReadLogSetting(u"LogMaxSizeKB", u"vesk2", u"vesk2-64", 100),
                  c.expected)
            << std::oct << c.mode;
    }
    logtest::RemoveHives();
}
#endif

}  // namespace
}  // namespace hardeningtest
