// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "producer/producer.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

using namespace vesk2::producer;

namespace {

// Drives the command-line signing tool as a user would: each test makes a temporary folder, runs
// the tool there through the shell, and judges it by its exit status, its stderr text and the
// files it leaves. Since the tool runs inside that folder, plain names in the arguments refer to
// files the test wrote or an earlier command made. Sample keys are the exception and are reached
// through this prefix, to which a file name is appended. The tests share no other state, so they
// can run in any order.
const std::string kKeys = vesk2test::KeyPath("");

struct Result {
    int status;
    std::string err;
};

// Runs vesk2-sign in folder dir; stderr is captured, stdout discarded.
Result Sign(const vesk2test::TempDir& dir, const std::string& args) {
    // The order of the redirections matters: 2>&1 first points stderr at the captured stdout, and
    // only then is stdout sent to the null device. Swapped, both streams would be discarded and
    // there would be no message left to check.
    const vesk2test::CommandRun run =
        vesk2test::RunCommand(vesk2test::InFolder(dir.path().string()) +
                              vesk2test::ShellQuote(vesk2test::BinPath("vesk2-sign")) + " " + args +
                              " 2>&1 >" + vesk2test::kNullDevice);
    // run.out holds the tool's stderr here, because of the redirections above.
    return {run.status, run.out};
}

}  // namespace

TEST(ProducerCli, EveryCommandHasHelp) {
    vesk2test::TempDir dir;
    for (const char* c : {"init", "key", "hash", "cert", "sign", "check", "crl", "acl", "certfile",
                          "manifest", "show"}) {
        EXPECT_EQ(Sign(dir, std::string(c) + " --help").status, 0) << c;
    }
    EXPECT_EQ(Sign(dir, "--help").status, 0);
}

TEST(ProducerCli, BadInputFailsClearly) {
    vesk2test::TempDir dir;
    // Malformed on purpose: the prefix 3: promises three bytes, but only two follow and the list
    // is never closed.
    vesk2test::WriteFile(dir / "junk", "(3:ab");
    // The args go to the shell unquoted, so a tag needs its own quotes: bare parentheses are shell
    // syntax. In this table status 2 stands for a wrong command line, such as an unknown option or
    // a missing one, and status 1 for a well-formed command whose work fails, such as a weak key
    // size or an unreadable file.
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "COMMAND"},
        {"frobnicate", 2, "unknown command"},
        {"key rsa", 2, "--out is required"},
        {"key rsa --bits 1024 --out k", 1, "at least 2048"},
        {"cert --bogus", 2, "unknown option --bogus"},
        {"cert --sign-key " + kKeys + "rsa1.pem --out c", 2, "name the subject"},
        {"cert --sign-key " + kKeys + "rsa1.pem --subject-key junk --out c", 1, "junk"},
        {"cert --sign-key " + kKeys + "rsa1.pem --subject-key " + kKeys +
             "rsa2.pem --tag \"(a\" --out c",
         1, "')' is missing"},
        {"cert --sign-key " + kKeys + "dsa1.pem --sig-alg rsa-pss --subject-key " + kKeys +
             "rsa2.pem --out c",
         1, "RSA key"},
        {"acl --subject-key " + kKeys + "rsa1.pem --tag \"(x)\" --not-after 2070-02-30 --out a", 1,
         "bad date"},
        {"crl --key " + kKeys + "rsa1.pem --tag \"(revoke x)\" --not-before now --out c", 2,
         "--not-after is required"},
        {"manifest --folder nowhere --key " + kKeys + "rsa2.pem --cert junk --out m", 1, "nowhere"},
        {"show junk", 1, "malformed"},
        {"check --sig junk --in junk", 1, "malformed"},
    };
    for (const Case& c : cases) {
        // Each case is expected to fail, so they can share one folder without feeding each other.
        // The checks are EXPECT, so one bad case does not hide the rest.
        Result r = Sign(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

// A whole trust store and a signed folder made with the tool alone.
TEST(ProducerCli, BuildsATrustStoreAndSignsAFolder) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f/a/one.txt", "one");
    vesk2test::WriteFile(dir / "f/b/two.txt", "two");
    const std::string root = kKeys + "rsa1.pem", signer = kKeys + "rsa2.pem";
    // The steps build on each other and must stay in this order: root.pub is the subject of both
    // ACL entries, signing.cert goes into chain.cert, and the manifest needs that chain and the
    // CRL. Two file names come from the tool itself: the certificate's signature is written as
    // signing.cert.sig, and the CRL stored in the folder is named after its tag.
    const char* steps[] = {
        "key pub --in RSA1 --out root.pub",
        "acl --subject-key root.pub --propagate --tag \"(install)\" --out root.acl",
        "acl --subject-key root.pub --tag \"(revoke updates)\" --out revoke.acl",
        "cert --sign-key RSA1 --subject-key RSA2 --tag \"(install)\" --not-after 2070-01-01 "
        "--out signing.cert",
        "check --sig signing.cert.sig --in signing.cert",
        "certfile --cert signing.cert --owner Tester --out chain.cert",
        "crl --key RSA1 --tag \"(revoke updates)\" --not-before 2020-01-01 --not-after 2070-01-01 "
        "--store .",
        "manifest --folder f --key RSA2 --chain chain.cert --crl \"(revoke updates).crl\" "
        "--tag \"(install)\" --time 2025-01-01 --out m",
        "show m",
    };
    for (std::string step : steps) {
        for (auto [from, to] : {std::pair{"RSA1", root}, {"RSA2", signer}}) {
            // Replaces every RSA1 or RSA2 in the step with the key's path. Each search starts
            // again from the front, so the loop ends only if the path does not itself contain the
            // placeholder; the lower-case names rsa1.pem and rsa2.pem do not match.
            for (std::size_t at; (at = step.find(from)) != std::string::npos;) {
                step.replace(at, 4, to);
            }
        }
        Result r = Sign(dir, step);
        // ASSERT, not EXPECT: later steps read the files of earlier ones, so going on after a
        // failure would only add misleading errors.
        ASSERT_EQ(r.status, 0) << step << "\n" << r.err;
    }
    // Reading the file back with the library checks the tool's output apart from its own show
    // command.
    Sexp manifest = ReadOne(ReadFile(dir / "m"));
    EXPECT_EQ(NameOf(manifest), "manifest");
    EXPECT_EQ(manifest.items[5].items.size(), 4u);  // (body token (dir a) (dir b))
    EXPECT_EQ(manifest.items[4].items.size(), 2u);  // (crl sequence)
}

// A private key written under a passphrase is PEM-encrypted and is read back
// only with it; the signing commands say what is missing.
TEST(ProducerCli, EncryptedKeysNeedTheirPassphrase) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "pass", "correct horse\n");
    vesk2test::WriteFile(dir / "wrong", "wrong horse\n");
    vesk2test::WriteFile(dir / "doc", "(3:doc)");
#if defined(PRODUCER_GCRYPT)
    // The libgcrypt back-end (the Windows build) writes no encrypted key and
    // says so.
    const Result refused = Sign(dir, "key rsa --out k.pem --passphrase-file pass");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("encrypted private keys are not written by this build"),
              std::string::npos)
        << refused.err;
    // GTEST_SKIP returns from the test body, so with this back-end none of the checks below run.
    GTEST_SKIP() << "encrypted keys: the libgcrypt back-end reads and writes unencrypted ones only";
#endif
    ASSERT_EQ(Sign(dir, "key rsa --out k.pem --passphrase-file pass").status, 0);
    // The word ENCRYPTED in the PEM text shows that the passphrase was applied and not just
    // accepted.
    EXPECT_NE(ReadFile(dir / "k.pem").find("ENCRYPTED"), std::string::npos);
    // The same key and document are used in all three cases, so only the source of the passphrase
    // decides the result. The second case takes stdin from the null device, which leaves nothing
    // to be read there in place of a passphrase.
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"sign --key k.pem --in doc --out s --passphrase-file pass", 0, ""},
        {"sign --key k.pem --in doc --out s <" + std::string(vesk2test::kNullDevice), 1,
         "encrypted: give its passphrase"},
        {"sign --key k.pem --in doc --out s --passphrase-file wrong", 1,
         "passphrase does not decrypt"},
    };
    for (const Case& c : cases) {
        const Result r = Sign(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
}

// Signing with a certificate the verifier would refuse for this manifest
// succeeds with warnings that say why; top-level files left out are said.
TEST(ProducerCli, WarnsAboutWhatTheVerifierWouldRefuse) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f/a/one.txt", "one");
    vesk2test::WriteFile(dir / "f/top.txt", "top");
    // The certificate is valid in itself but wrong for the manifest below in two ways: it ends
    // before the signing time, and it grants (install) where the manifest asks for (update).
    ASSERT_EQ(Sign(dir, "cert --sign-key " + kKeys + "rsa1.pem --subject-key " + kKeys +
                            "rsa2.pem --tag \"(install)\" --not-before 2025-01-01 "
                            "--not-after 2025-06-30 --out old.cert")
                  .status,
              0);
    const Result r = Sign(dir, "manifest --folder f --key " + kKeys +
                                   "rsa2.pem --cert old.cert --tag \"(update)\" --time 2026-01-01 "
                                   "--out m");
    // Status 0 is part of the contract: these findings are warnings and must not stop the signing.
    EXPECT_EQ(r.status, 0) << r.err;
    // All three warnings must come from the same run, so finding one problem may not end the
    // search for others. Dates given without a time are reported as midnight.
    for (const char* says :
         {"the signing certificate is not valid at the time of signing 2026-01-01_00:00:00 "
          "(valid from 2025-01-01_00:00:00 to 2025-06-30_00:00:00)",
          "the signing certificate grants (install), not the tag given (update)",
          "1 top-level file(s) of f left out"}) {
        EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
    }
}
