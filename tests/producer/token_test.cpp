// SPDX-License-Identifier: Apache-2.0
// Keys in PKCS#11 tokens, through vesk2-sign, on a software token made for
// each test in its own folder (SOFTHSM2_CONF points there), and on a module
// of the suite's own whose token has a locked PIN.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using vesk2test::ShellQuote;

#if defined(PRODUCER_PKCS11) && defined(VESK2_SOFTHSM2_MODULE)

const std::string kKeys = vesk2test::KeyPath("");
const std::string kToken = "pkcs11:token=release";
const std::string kSigner = "pkcs11:token=release;object=signer;type=private";

struct Outcome {
    int status;
    std::string out;  // standard output and standard error
};

class TokenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vesk2test::WriteFile(dir_ / "tokens/.keep", "");
        vesk2test::WriteFile(dir_ / "softhsm2.conf",
                             "directories.tokendir = " + (dir_ / "tokens").string() +
                                 "\nobjectstore.backend = file\nlog.level = ERROR\n");
        vesk2test::WriteFile(dir_ / "pin", "1234\n");
        vesk2test::WriteFile(dir_ / "wrong-pin", "9999\n");
        setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
        setenv("VESK2_PKCS11_MODULE", VESK2_SOFTHSM2_MODULE, 1);
        ASSERT_EQ(Shell("softhsm2-util --init-token --free --label release --pin 1234 "
                        "--so-pin 5678")
                      .status,
                  0);
    }

    Outcome Shell(const std::string& command) {
        auto run =
            vesk2test::RunCommand(vesk2test::InFolder(dir_.path().string()) + command + " 2>&1");
        return {run.status, run.out};
    }
    Outcome Sign(const std::string& args) {
        return Shell(ShellQuote(vesk2test::BinPath("vesk2-sign")) + " " + args);
    }
    // Copies a PEM key file into the token as the pair labelled label.
    void Import(const std::string& pem, const std::string& label, const std::string& id) {
        ASSERT_EQ(Shell("softhsm2-util --import " + ShellQuote(pem) + " --token release --label " +
                        label + " --id " + id + " --pin 1234")
                      .status,
                  0);
    }
    std::string Read(const std::string& name) { return vesk2test::ReadFile(dir_ / name); }

    vesk2test::TempDir dir_;
};

// RSA PKCS#1 v1.5 is deterministic: the token's signature is the file key's,
// byte for byte. PSS signatures are random; they verify.
TEST_F(TokenTest, TokenSignaturesAreTheFileKeys) {
    Import(kKeys + "rsa1.pem", "imported", "01");
    vesk2test::WriteFile(dir_ / "object", "(4:cert3:abc)");
    const std::string inToken = "'pkcs11:token=release;object=imported;type=private'";
    ASSERT_EQ(Sign("sign --key " + kKeys + "rsa1.pem --sig-alg rsa-1.5 --in object --out file.sig")
                  .status,
              0);
    Outcome token = Sign("sign --key " + inToken +
                         " --pin-file pin --sig-alg rsa-1.5 --in object --out token.sig");
    ASSERT_EQ(token.status, 0) << token.out;
    EXPECT_EQ(Read("token.sig"), Read("file.sig"));

    for (const char* hash : {"sha256", "sha1"}) {
        Outcome pss =
            Sign("sign --key " + inToken + " --pin-file pin --sig-alg rsa-pss --sig-hash " + hash +
                 " --in object --out pss.sig");
        ASSERT_EQ(pss.status, 0) << pss.out;
        Outcome check = Sign("check --sig pss.sig --in object");
        EXPECT_EQ(check.status, 0) << hash << ": " << check.out;
    }
    // The public key read from the token is the file's.
    ASSERT_EQ(Sign("key pub --in " + kKeys + "rsa1.pem --out file.pub").status, 0);
    Outcome pub = Sign(
        "key pub --in 'pkcs11:token=release;object=imported;type=public' --out "
        "token.pub");
    ASSERT_EQ(pub.status, 0) << pub.out;
    EXPECT_EQ(Read("token.pub"), Read("file.pub"));
}

// A store whose root and signing keys live in the token signs a folder that
// vesk2 verifies, and the private keys cannot be taken out of the token.
TEST_F(TokenTest, StoreWithKeysInTheTokenSignsAVerifiedFolder) {
    Outcome init = Sign("init signing --pkcs11 " + kToken + " --pin-file pin");
    ASSERT_EQ(init.status, 0) << init.out;
    EXPECT_NE(init.out.find(kSigner), std::string::npos) << init.out;
    EXPECT_FALSE(fs::exists(dir_ / "signing/keys/signer.pem"));
    EXPECT_TRUE(fs::exists(dir_ / "signing/keys/signer.pem.pub"));

    vesk2test::WriteFile(dir_ / "app/bin/run.sh", "echo hello\n");
    Outcome manifest = Sign("manifest --folder app --key '" + kSigner +
                            "' --pin-file pin --chain signing/store/home/cert/signer.cert "
                            "--tag '(install)' --out app.manifest");
    ASSERT_EQ(manifest.status, 0) << manifest.out;
    Outcome verify = Shell(ShellQuote(vesk2test::BinPath("vesk2")) +
                           " --global signing/store/global --home signing/store/home verify app "
                           "app.manifest --tag '(install)'");
    EXPECT_EQ(verify.status, 0) << verify.out;

    Outcome objects = Shell("pkcs11-tool --module " VESK2_SOFTHSM2_MODULE
                            " --login --pin 1234 --list-objects --type privkey");
    ASSERT_EQ(objects.status, 0) << objects.out;
    // Both private keys are "never extractable", and none is "extractable".
    std::string access = objects.out;
    int never = 0;
    for (std::size_t at; (at = access.find("never extractable")) != std::string::npos; ++never)
        access.erase(at, std::string("never extractable").size());
    EXPECT_EQ(never, 2) << objects.out;
    EXPECT_EQ(access.find(" extractable"), std::string::npos) << objects.out;

    // A second key of the same label is refused, and nothing is written.
    Outcome again = Sign(
        "key rsa --pkcs11 'pkcs11:token=release;object=signer' --pin-file pin "
        "--pub again.pub");
    EXPECT_EQ(again.status, 1) << again.out;
    EXPECT_FALSE(fs::exists(dir_ / "again.pub"));
}

// Each way a token fails has one line and its own exit status, writes
// nothing, and never shows the PIN.
TEST_F(TokenTest, FailuresAreNamedWithTheirOwnStatus) {
    Import(kKeys + "rsa1.pem", "signer", "01");
    ASSERT_EQ(Shell("pkcs11-tool --module " VESK2_SOFTHSM2_MODULE
                    " --login --pin 1234 --keypairgen --key-type EC:prime256v1 --label ec "
                    "--id 02")
                  .status,
              0);
    vesk2test::WriteFile(dir_ / "object", "(4:cert3:abc)");
    struct Case {
        const char* what;
        std::string key;
        std::string options;
        int status;
        const char* message;
    } cases[] = {
        {"no module", kSigner, "--pkcs11-module /nonexistent/module.so", 3, "does not exist"},
        {"not a module", kSigner, "--pkcs11-module " + ShellQuote(VESK2_NOT_A_MODULE), 3,
         "is not a PKCS#11 module"},
        {"no token", "pkcs11:token=missing;object=signer", "--pin-file pin", 4,
         "no token matches pkcs11:token=missing"},
        {"wrong PIN", kSigner, "--pin-file wrong-pin", 5, "refused the PIN"},
        {"wrong pin-value", "pkcs11:token=release;object=signer?pin-value=8765", "", 5,
         "refused the PIN"},
        {"no PIN at all", kSigner, "</dev/null", 5, "needs its PIN"},
        {"locked PIN", "pkcs11:token=locked;object=signer",
         "--pin-file pin --pkcs11-module " + ShellQuote(VESK2_LOCKED_TOKEN_MODULE), 6, "is locked"},
        {"no such key", "pkcs11:token=release;object=other", "--pin-file pin", 7,
         "no private key in token 'release' matches"},
        {"a public key", "pkcs11:token=release;object=signer;type=public", "--pin-file pin", 7,
         "names no private key"},
        {"a key that cannot sign", "pkcs11:token=release;object=ec", "--pin-file pin", 8,
         "not an RSA key"},
        {"a malformed URI", "pkcs11:token=%zz", "--pin-file pin", 2, "cannot read the PKCS#11 URI"},
    };
    for (const Case& c : cases) {
        Outcome run =
            Sign("sign --key '" + c.key + "' " + c.options + " --in object --out out.sig");
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << c.what << ": one line\n" << run.out;
        EXPECT_EQ(run.out.find("8765"), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_FALSE(fs::exists(dir_ / "out.sig")) << c.what;
    }
}

// The guide's commands, from an empty token to a verified folder, run as
// they are written there (the programs of this build first on PATH).
TEST_F(TokenTest, GuideCommandsWorkAsWritten) {
    const std::string guide = vesk2test::ReadFile(VESK2_GUIDE);
    std::size_t section = guide.find("## Signing with a hardware token");
    ASSERT_NE(section, std::string::npos);
    std::size_t start = guide.find("```sh\n", section);
    ASSERT_NE(start, std::string::npos);
    start += 6;
    std::size_t end = guide.find("```", start);
    ASSERT_NE(end, std::string::npos);
    // The test's token folder stands in for the one the first command makes.
    vesk2test::WriteFile(dir_ / "guide.sh", "set -e\n" + guide.substr(start, end - start));
    fs::remove_all(dir_ / "tokens");
    fs::create_directories(dir_ / "tokens");
    Outcome run =
        Shell("PATH=" + ShellQuote(fs::path(vesk2test::BinPath("vesk2")).parent_path().string()) +
              ":$PATH bash guide.sh");
    EXPECT_EQ(run.status, 0) << run.out;
}

#else

TEST(TokenTest, NeedsTheSoftwareToken) {
    GTEST_SKIP() << "built without PKCS#11 support or without SoftHSM2";
}

#endif

}  // namespace
