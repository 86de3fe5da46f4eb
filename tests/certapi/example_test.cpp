// SPDX-License-Identifier: Apache-2.0
// The guide's C example, docs/examples/check_cert.c, run over a store made
// with the producer toolkit.
#include <string>

#include "certapi_fixture.h"
#include "support/run_command.h"
#include "support/test_paths.h"

namespace certapitest {
namespace {

// Runs the built example as a child process and checks its exit status and a piece of what it
// prints. SetUp writes a chain that verifies, a current revocation list, and a certificate and a
// list that have run out. Example then starts the program with the store directories passed
// through environment variables. The first argument names a certificate and the optional second a
// revocation list.
class CheckCertExample : public CertApiTest {
  protected:
    void SetUp() override {
        CertApiTest::SetUp();
        Trust("root.acl", RootKey(), "(install)");
        Trust("revoke.acl", RootKey(), "(revoke updates)", false);
        WriteCertFile(HomeCerts() / "chain.cert",
                      {{MiddleKey(), LeafKey(), "(install (folder x))", false, Day(-1), Day(30),
                        "leaf owner"},
                       {RootKey(), MiddleKey(), "(install)", true, "", "", "middle owner"}});
        WriteCertFile(HomeCerts() / "expired.cert",
                      {{RootKey(), LeafKey(), "(install)", false, Day(-9), Day(-1)}});
        WriteSequence(CrlSequence("(revoke updates)", Day(-1), Day(9)));
        // Kept outside the store and passed by path, so it does not replace the current list of
        // the same tag. Having ended at Day(-1), it gives code 51.
        WriteSequence(CrlSequence("(revoke updates)", Day(-9), Day(-1)), Folder("old") / "old.crl");
    }

    vesk2test::CommandRun Example(const std::string& args) const {
        return vesk2test::RunCommand(
            vesk2test::WithVariable("VESK2_HOME", Home().string()) +
            vesk2test::WithVariable("VESK2_GLOBAL", Global().string()) +
            vesk2test::ShellQuote(vesk2test::BinPath("check_cert_example")) + " " + args + " 2>&1");
    }
};

TEST_F(CheckCertExample, ReadsAndVerifiesCertificatesAndLists) {
    const std::string old = (dir_ / "old" / "old.crl").string();
    struct Case {
        std::string args;
        // 0 when the requested checks pass, 1 when a read or a verification fails, 2 when no
        // certificate is named.
        int status;
        std::string output;
    } cases[] = {
        {"chain", 0, "certificate 2: tag (install), owner middle owner, may delegate"},
        {"chain", 0, "cert verify: 0 "},
        {"chain \"(revoke updates)\"", 0, "crl verify: 0 "},
        {"chain " + vesk2test::ShellQuote(old), 1, "crl verify: 51 "},
        {"expired", 1, "cert verify: "},
        {"absent", 1, "cert read: 7 "},
        {"chain absent", 1, "crl read: 5 "},
        {"", 2, "usage:"},
    };
    for (const Case& c : cases) {
        const auto [status, out] = Example(c.args);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.output), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
}  // namespace certapitest
