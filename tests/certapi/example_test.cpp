// The guide's C example, docs/examples/check_cert.c, run over a store made
// with the producer toolkit.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "certapi_fixture.h"

namespace certapitest {
namespace {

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
        WriteSequence(CrlSequence("(revoke updates)", Day(-9), Day(-1)), Folder("old") / "old.crl");
    }

    std::pair<int, std::string> Example(const std::string& args) const {
        const std::string command = "VESK2_HOME='" + Home().string() + "' VESK2_GLOBAL='" +
                                    Global().string() +
                                    "' '" VESK2_BIN_DIR "/check_cert_example' " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        const int raw = pclose(pipe);
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
    }
};

TEST_F(CheckCertExample, ReadsAndVerifiesCertificatesAndLists) {
    const std::string old = (dir_ / "old" / "old.crl").string();
    struct Case {
        std::string args;
        int status;
        std::string output;
    } cases[] = {
        {"chain", 0, "certificate 2: tag (install), owner middle owner, may delegate"},
        {"chain", 0, "cert verify: 0 "},
        {"chain '(revoke updates)'", 0, "crl verify: 0 "},
        {"chain '" + old + "'", 1, "crl verify: 51 "},
        {"expired", 1, "cert verify: "},
        {"absent", 1, "cert read: 7 "},
        {"chain absent", 1, "crl read: 5 "},
        {"", 2, "usage:"},
    };
    for (const Case& c : cases) {
        auto [status, out] = Example(c.args);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.output), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
}  // namespace certapitest
