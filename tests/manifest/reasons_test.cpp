// SPDX-License-Identifier: Apache-2.0
// vesk2 says why a verification failed: each failure a release engineer
// meets gives its documented exit status and a sentence on stderr that names
// the cause. The stores and manifests are made with vesk2-sign.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "producer/producer.h"
#include "support/native_path.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using vesk2test::ShellQuote;

// Each test here runs the real vesk2 command on stores and manifests that SetUp has built, then
// compares its exit status and its stderr text. SetUp lays out a folder to sign, a global store,
// an empty home and a chain from rsa1 to rsa2, but leaves the revocation list out. A test first
// calls StoreList with an empty name or with the certificate to revoke, then changes one thing,
// and last calls Vesk2. Since the rest stays valid, the status and the sentence can be put down to
// that one change.
class Reasons : public testing::Test {
  protected:
    void SetUp() override {
        // The signed folder is a subfolder of dir_. Stores, certificates, manifests and the
        // captured stderr lie beside it, so they don't turn up as files the manifest fails to
        // list.
        folder_ = dir_ / "folder";
        vesk2test::WriteFile(folder_ / "app/run.sh", "echo run\n");
        vesk2test::WriteFile(folder_ / "docs/notes.txt", "notes\n");
        fs::create_directories(dir_ / "global/cert");
        fs::create_directories(dir_ / "global/acl");
        fs::create_directories(dir_ / "home");
        // rsa1 is the root the ACL trusts for (install) and for the lists of
        // (revoke updates); rsa2 signs.
        Sign("acl --subject-key " + Key("rsa1.pem.pub") +
             " --propagate --tag \"(install)\" --out " + Path("global/acl/root.acl"));
        // No --propagate here: rsa1 signs the revocation lists itself, whereas the right to
        // (install) has to pass from rsa1 to rsa2 through a certificate.
        Sign("acl --subject-key " + Key("rsa1.pem.pub") + " --tag \"(revoke updates)\" --out " +
             Path("global/acl/revoke.acl"));
        Certify("signing.cert", "2025-01-01", "2070-12-31");
        Certify("expired.cert", "2025-01-01", "2025-06-30");
        Manifest("good.manifest", "signing.cert");
        // The default signing time, 2026-01-01, is after this certificate's end on 2025-06-30, so
        // the manifest is well signed but by a certificate out of date at that time.
        Manifest("expired.manifest", "expired.cert");
        Manifest("future.manifest", "signing.cert", "2071-01-01");
    }

    // Runs one vesk2-sign command and expects status 0. The 2>&1 puts the tool's error text into
    // run.out, so a failed setup step shows its cause in the test's message. Arguments go to the
    // shell as they are, so callers quote paths and tags themselves.
    void Sign(const std::string& arguments) {
        const vesk2test::CommandRun run =
            vesk2test::RunCommand(vesk2test::BinPath("vesk2-sign") + " " + arguments + " 2>&1");
        ASSERT_EQ(run.status, 0) << arguments << "\n" << run.out;
    }
    // rsa1 certifies rsa2 for (install) between two dates. The revocation tag must match the tag
    // of the lists StoreList makes, (revoke updates), for such a list to apply to the certificate.
    void Certify(const std::string& name, const std::string& from, const std::string& to) {
        Sign("cert --sign-key " + Key("rsa1.pem") + " --sig-alg rsa-1.5 --subject-key " +
             Key("rsa2.pem.pub") + " --tag \"(install)\" --not-before " + from + " --not-after " +
             to + " --revocation-tag \"(revoke updates)\" --out " + Path(name));
    }
    // Signs folder_ as it stands at this call, so files added or changed later differ from the
    // manifest. The certificate must have been written before, under the same name relative to
    // dir_.
    void Manifest(const std::string& name, const std::string& cert,
                  const std::string& time = "2026-01-01") {
        Sign("manifest --folder " + ShellQuote(folder_.string()) + " --key " + Key("rsa2.pem") +
             " --sig-alg rsa-1.5 --cert " + Path(cert) + " --tag \"(install)\" --time " + time +
             " --out " + Path(name));
    }
    // A revocation list of (revoke updates) in the store, revoking `cert`
    // when given.
    void StoreList(const std::string& cert) {
        // With an empty `cert` the --revoke-cert option is left out: the store then holds a
        // current list that revokes nothing. The list is signed with rsa1, the key that revoke.acl
        // trusts for this tag.
        Sign("crl --key " + Key("rsa1.pem") +
             " --tag \"(revoke updates)\" --not-before 2025-01-01 --not-after 2070-12-31" +
             (cert.empty() ? std::string() : " --revoke-cert " + Path(cert)) + " --store " +
             Path("global/cert"));
    }

    std::string Key(const std::string& file) const { return vesk2test::KeyPath(file); }
    // The result is already quoted for the shell, so it fits in command lines only. Code that
    // opens or removes a file uses dir_ / name instead.
    std::string Path(const std::string& relative) const {
        return ShellQuote((dir_ / relative).string());
    }

    // Runs vesk2 with the test's stores; stdout and stderr captured apart.
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // `global` comes in unquoted and is quoted here, while `arguments` must come already quoted.
    // RunCommand returns stdout; stderr is sent to a file that the next call overwrites, so its
    // text is read back into the result before returning.
    Run Vesk2(const std::string& global, const std::string& arguments) {
        const fs::path err = dir_ / "stderr.txt";
        const vesk2test::CommandRun run = vesk2test::RunCommand(
            vesk2test::BinPath("vesk2") + " --global " + ShellQuote(global) + " --home " +
            Path("home") + " " + arguments + " 2>" + ShellQuote(err.string()));
        return {run.status, run.out, vesk2test::ReadFile(err)};
    }

    vesk2test::TempDir dir_;
    fs::path folder_;
};

TEST_F(Reasons, EachFailureNamesItsCauseWithItsStatus) {
    StoreList("");
    // Kept unquoted, as one case appends "x" to name a store that does not exist and Vesk2 does
    // the quoting. `folder` below is quoted at once because it goes straight into the arguments.
    const std::string global = (dir_ / "global").string();
    const std::string folder = ShellQuote(folder_.string());
    struct Case {
        const char* what;
        std::string global;
        std::string arguments;
        // Statuses expected in these tests: 0 for success, 3 for a folder that does not match, 4
        // for a signer without the right, 5 for a revoked certificate, 6 for a body that does not
        // parse, 7 for a path or store that cannot be used.
        int status;
        std::string cause;  // a piece of the sentence on stderr
    } cases[] = {
        {"signed folder", global,
         "verify " + folder + " " + Path("good.manifest") + " --tag \"(install)\"", 0, ""},
        {"wrong tag", global,
         "verify " + folder + " " + Path("good.manifest") + " --tag \"(update)\"", 4,
         "does not grant the requested tag (update): the signing certificate (subject key sha256:"},
        {"expired signing certificate", global,
         "verify " + folder + " " + Path("expired.manifest") + " --tag \"(install)\"", 4,
         "Certificate 1 of the chain (subject key sha256:"},
        {"expired: both dates", global,
         "verify " + folder + " " + Path("expired.manifest") + " --tag \"(install)\"", 4,
         "no longer valid at the time of signing 2026-01-01 00:00:00 UTC: it is valid from "
         "2025-01-01 00:00:00 UTC to 2025-06-30 00:00:00 UTC."},
        {"manifest of another folder", global,
         "verify " + ShellQuote((folder_ / "app").string()) + " " + Path("good.manifest") +
             " --tag \"(install)\"",
         3, "the manifest may be of another folder"},
        {"missing folder", global,
         "verify " + ShellQuote((dir_ / "nowhere").string()) + " " + Path("good.manifest") +
             " --tag \"(install)\"",
         7, "nowhere does not exist."},
        {"typo in the store path", global + "x",
         "verify " + folder + " " + Path("good.manifest") + " --tag \"(install)\"", 7,
         "The store folder " + vesk2test::ShownPath(global) + "x does not exist"},
        {"missing manifest", global,
         "verify " + folder + " " + Path("none.manifest") + " --tag \"(install)\"", 7,
         "none.manifest does not exist."},
        {"quiet", global,
         "-q verify " + folder + " " + Path("good.manifest") + " --tag \"(update)\"", 4, ""},
    };
    for (const Case& c : cases) {
        const Run run = Vesk2(c.global, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out << run.err;
        // An empty cause is found at position 0 of any text, so this check passes for the success
        // and quiet cases, which leaves them with the status check alone.
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << c.what << "\n" << run.err;
        if (c.status != 0 && !c.cause.empty()) {
            // rfind with position 0 can match only at the very start, so this asks that stderr
            // begin with the tool's name. The quiet case has no cause and is skipped, as it has no
            // output to begin with anything.
            EXPECT_EQ(run.err.rfind("vesk2: ", 0), 0u) << c.what << "\n" << run.err;
        }
    }
    // -q prints nothing at all; -v shows the library's lines of the call,
    // from its log sink, on every system.
    const Run quiet =
        Vesk2(global, "-q verify " + folder + " " + Path("good.manifest") + " --tag \"(update)\"");
    EXPECT_EQ(quiet.out + quiet.err, "");
    // The wrong tag is used on purpose: the log line looked for below tells of a reduction that
    // ends with no rights left.
    const Run verbose =
        Vesk2(global, "-v verify " + folder + " " + Path("good.manifest") + " --tag \"(update)\"");
    EXPECT_NE(verbose.err.find("library: KvVesk2::Verify::ReductA: Resulting acl is empty"),
              std::string::npos)
        << verbose.err;
    // Library lines belong on stderr alone, so that stdout keeps just the result.
    EXPECT_EQ(verbose.out.find("library: "), std::string::npos) << verbose.out;
}

// -v shows the library's lines with a name's control characters escaped, so
// that a file name cannot plant a line of its own.
TEST_F(Reasons, VerboseLinesEscapeNames) {
#if !defined(_WIN32)
    StoreList("");
    // Written after SetUp signed the folder, so the name is not in the manifest and the library
    // has cause to log it.
    vesk2test::WriteFile(folder_ / "app/evil\nresult: 0 Success", "x\n");
    const Run run =
        Vesk2((dir_ / "global").string(), "-v verify " + ShellQuote(folder_.string()) + " " +
                                              Path("good.manifest") + " --tag \"(install)\"");
    // The doubled backslash matches a backslash followed by the letter n, the escaped form, and
    // not a line break.
    EXPECT_NE(run.err.find("evil\\nresult: 0 Success"), std::string::npos) << run.err;
    // Looks at the 15 characters after each line break, the length of "result: 0 Succe". When the
    // break is the last character, at + 1 equals the size, which compare accepts as an empty piece
    // that differs from the text.
    for (std::size_t at = run.err.find('\n'); at != std::string::npos;
         at = run.err.find('\n', at + 1))
        EXPECT_NE(run.err.compare(at + 1, 15, "result: 0 Succe"), 0) << run.err;
#endif
}

TEST_F(Reasons, UntrustedRootNamesTheRootsKey) {
    StoreList("");
    // The ACL trusts rsa3 instead of rsa1.
    fs::remove(dir_ / "global/acl/root.acl");
    // Only the trust for (install) moves to rsa3. revoke.acl still names rsa1, so the revocation
    // list remains accepted and the missing root is the one cause left.
    Sign("acl --subject-key " + Key("rsa3.pem.pub") + " --propagate --tag \"(install)\" --out " +
         Path("global/acl/other.acl"));
    const std::string rootHash = vesk2test::RunCommand(vesk2test::BinPath("vesk2-sign") +
                                                       " hash --in " + Key("rsa1.pem.pub"))
                                     .out;
    const Run run =
        Vesk2((dir_ / "global").string(), "verify " + ShellQuote(folder_.string()) + " " +
                                              Path("good.manifest") + " --tag \"(install)\"");
    EXPECT_EQ(run.status, 4) << run.err;
    // The expected hash is taken from vesk2-sign's own output, cut at the first space or line
    // break so that what follows the digest is not compared.
    EXPECT_NE(run.err.find("trusts the root of the chain: the key sha256:" +
                           rootHash.substr(0, rootHash.find_first_of(" \n"))),
              std::string::npos)
        << run.err << rootHash;
    // The folder is named in the system's form, one separator throughout.
    EXPECT_NE(run.err.find("No ACL entry in " + (dir_ / "global" / "acl").string() + " trusts"),
              std::string::npos)
        << run.err;
}

#ifndef _WIN32
// A store another user could write is passed over, and the tool says so
// rather than blaming the folder (POSIX modes).
TEST_F(Reasons, StoreWritableByOthersIsNamed) {
    StoreList("");
    // The add option keeps the present bits, so a mode of 0755 becomes 0775. Without it the mode
    // would be replaced by 0020 and the owner could no longer enter the store.
    fs::permissions(dir_ / "global", fs::perms::group_write, fs::perm_options::add);
    const Run run =
        Vesk2((dir_ / "global").string(), "verify " + ShellQuote(folder_.string()) + " " +
                                              Path("good.manifest") + " --tag '(install)'");
    EXPECT_EQ(run.status, 7) << run.out << run.err;
    EXPECT_NE(run.err.find((dir_ / "global").string() +
                           " is not used, as it is writable by group or others"),
              std::string::npos)
        << run.err;
}
#endif

TEST_F(Reasons, RevokedSignerNamesTheList) {
    // The certificate is within its dates and its root is trusted, so the list is the sole reason
    // for status 5.
    StoreList("signing.cert");
    const Run run =
        Vesk2((dir_ / "global").string(), "verify " + ShellQuote(folder_.string()) + " " +
                                              Path("good.manifest") + " --tag \"(install)\"");
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_NE(run.err.find("Certificate 1 of the chain (subject key sha256:"), std::string::npos)
        << run.err;
    // Checked apart from the piece above because the subject key's digest stands between the two.
    EXPECT_NE(run.err.find("is revoked by the revocation list (revoke updates)."),
              std::string::npos)
        << run.err;
}

// A body entry whose name is a path makes the body malformed, and the
// manifest is named.
TEST_F(Reasons, BodyEntryThatIsAPathIsNamed) {
    using namespace vesk2::producer;
    // The manifest is put together with the producer's functions, not by a vesk2-sign command, so
    // that the body can be altered before it is signed.
    ManifestSpec plan;
    plan.body = MakeBody(folder_, BodyOptions{});
    // (body (random-token T) (dir app 0 (file run.sh SIZE DIGEST)) (dir docs ...))
    Sexp* app = &plan.body.items[2];
    // Stops the test if the body's layout is not the one shown above, as the next line relies on
    // fixed positions.
    ASSERT_EQ(app->items.at(1).bytes, "app");
    // Item 3 of the app entry is its file entry, after "dir", the name and 0; item 1 of that is
    // the file's name. run.sh thus becomes ../run.sh, and since signing comes later the signature
    // covers the altered name.
    app->items.at(3).items.at(1).bytes = "../run.sh";
    plan.timeOfSigning = "2026-01-01_00:00:00";
    plan.chain = {
        {ReadOne(ReadFile(dir_ / "signing.cert")), ReadOne(ReadFile(dir_ / "signing.cert.sig"))}};
    plan.tag = ParsePlain("(install)");
    vesk2test::WriteFile(dir_ / "path.manifest",
                         FileEncoding(MakeManifest(plan, Signer(PrivateKey::Load(Key("rsa2.pem")),
                                                                SigAlg::Rsa15, HashAlg::Sha256))));
    StoreList("");
    const Run run =
        Vesk2((dir_ / "global").string(), "verify " + ShellQuote(folder_.string()) + " " +
                                              Path("path.manifest") + " --tag \"(install)\"");
    // The signature and the chain hold, so the run gets as far as the body and ends with the parse
    // status, not with 3 or 4.
    EXPECT_EQ(run.status, 6) << run.out << run.err;
    EXPECT_NE(run.err.find("The body of the manifest " +
                           vesk2test::ShownPath((dir_ / "path.manifest").string()) +
                           " does not parse (VESK2_ERR_PARSE_FILE)."),
              std::string::npos)
        << run.err;
}

}  // namespace
