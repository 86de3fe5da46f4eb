// SPDX-License-Identifier: Apache-2.0
// Keys, a certificate and its signature made with the vesk2-sign tool read
// back and verified; every changed byte is refused.
#include <gtest/gtest.h>

#include <string>

#include "spki_test_util.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "verify_helpers.h"

namespace {

// Runs the tool with the arguments; expects it to succeed.
void RunTool(const std::string& arguments) {
    const std::string command = vesk2test::BinPath("vesk2-sign") + " " + arguments;
    ASSERT_EQ(vesk2test::RunCommand(command).status, 0) << command;
}

TEST(SignTool, MadeCertificatesVerifyAndEveryChangeFails) {
    vesk2test::TempDir dir;
    auto path = [&](const std::string& name) { return (dir / name).string(); };
    RunTool("key rsa --out " + path("issuer-rsa.pem"));
    RunTool("key dsa --out " + path("issuer-dsa.pem"));
    RunTool("key rsa --out " + path("subject.pem"));
    struct Case {
        const char* algorithm;
        const char* key;
    };
    for (const Case& c : {Case{"rsa-1.5", "issuer-rsa.pem"}, Case{"rsa-pss", "issuer-rsa.pem"},
                          Case{"dsa-sha1", "issuer-dsa.pem"}}) {
        SCOPED_TRACE(c.algorithm);
        const std::string cert = path(std::string(c.algorithm) + ".cert");
        RunTool("cert --sign-key " + path(c.key) + " --subject-key " + path("subject.pem.pub") +
                " --sig-alg " + c.algorithm + " --propagate --tag \"(install (folder x))\"" +
                " --not-before 2020-01-01 --not-after 2040-01-01 --comment 'a test' --out " + cert);
        spkitest::ExpectEveryChangedByteFails(vesk2test::ReadFile(cert),
                                              vesk2test::ReadFile(cert + ".sig"));
    }
}

}  // namespace
