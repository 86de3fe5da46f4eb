// SPDX-License-Identifier: Apache-2.0
// The thread's account of the certificate and revocation-list exports: the
// chain of a certificate file is explained as a manifest's is, and a list
// is refused with its own cause.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cause_fixtures.h"
#include "producer/producer.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

namespace fs = std::filesystem;
using vesk2::producer::Sexp;

class ExportAccount : public testing::Test {
  protected:
    void SetUp() override {
        causes::LayOutCauses(dir_.path());
        ASSERT_EQ(Vesk2HomeDirectoryA(Path("home").c_str()), 0u);
    }
    void TearDown() override {
        Vesk2GlobalDirectoryA("");
        Vesk2HomeDirectoryA("");
    }
    std::string Path(const std::string& relative) const {
        return (dir_.path() / relative).string();
    }
    // A certificate file of a manifest's chain (the certificates after the
    // object certificate), returned as its path.
    std::string ChainFile(const std::string& manifest) const {
        const Sexp whole = vesk2::producer::ReadOne(vesk2test::ReadFile(dir_.path() / manifest));
        const Sexp* block = vesk2::producer::FindNamed(whole, "signature-block");
        std::vector<vesk2::producer::CertFileEntry> entries;
        // (signature-block (time-of-signing T) C0 S0 C1 S1 ...)
        for (std::size_t i = 4; block && i + 1 < block->items.size(); i += 2)
            entries.push_back({{block->items[i], block->items[i + 1]}, "chain"});
        const fs::path file = dir_.path() / (manifest + ".cert");
        vesk2test::WriteFile(file,
                             vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries)));
        return file.string();
    }
    // The thread's account; fails the test when there is none.
    static std::string Cause(std::int32_t* position = nullptr) {
        Vesk2FailureA* record = nullptr;
        EXPECT_EQ(Vesk2LastFailureA(&record), 0u);
        if (!record) return "none";
        const std::string cause = Vesk2CauseNameA(record->cause);
        if (position) *position = record->position;
        Vesk2FreeFailureA(record);
        return cause;
    }
    vesk2test::TempDir dir_;
};

TEST_F(ExportAccount, CertificateChainsAreExplained) {
    ASSERT_EQ(Vesk2GlobalDirectoryA(Path("global").c_str()), 0u);
    std::int32_t position = -1;
    EXPECT_EQ(Vesk2CertVerifyFileA(ChainFile("good.manifest").c_str(), "(install)", 0, 0), 0u);
    EXPECT_EQ(Cause(), "none");
    EXPECT_NE(
        Vesk2CertVerifyFileA(ChainFile("broken-delegation.manifest").c_str(), "(install)", 0, 0),
        0u);
    EXPECT_EQ(Cause(&position), "VESK2_CAUSE_BROKEN_DELEGATION");
    EXPECT_EQ(position, 2);
    EXPECT_NE(Vesk2CertVerifyFileA(ChainFile("good.manifest").c_str(), "(update)", 0, 0), 0u);
    EXPECT_EQ(Cause(&position), "VESK2_CAUSE_TAG_NOT_GRANTED");
    EXPECT_EQ(position, 1);
    EXPECT_NE(Vesk2CertVerifyFileA(Path("none.cert").c_str(), "(install)", 0, 0), 0u);
    EXPECT_EQ(Cause(), "VESK2_CAUSE_FILE_MISSING");

    ASSERT_EQ(Vesk2GlobalDirectoryA(Path("global-other-root").c_str()), 0u);
    EXPECT_NE(Vesk2CertVerifyFileA(ChainFile("good.manifest").c_str(), "(install)", 0, 0), 0u);
    EXPECT_EQ(Cause(&position), "VESK2_CAUSE_UNTRUSTED_ROOT");
    EXPECT_EQ(position, 1);
}

TEST_F(ExportAccount, RevocationListsAreExplained) {
    ASSERT_EQ(Vesk2GlobalDirectoryA(Path("global").c_str()), 0u);
    const std::string list = Path("global/cert/(revoke updates).crl");
    EXPECT_EQ(Vesk2CrlVerifyFileA(list.c_str(), "(revoke updates)", 0, 0, nullptr), 0u);
    EXPECT_EQ(Cause(), "none");
    EXPECT_EQ(Vesk2CrlVerifyFileA(list.c_str(), "(revoke other)", 0, 0, nullptr),
              std::uint32_t{VESK2_ERR_NOT_AUTHORIZED});
    Vesk2FailureA* record = nullptr;
    ASSERT_EQ(Vesk2LastFailureA(&record), 0u);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->cause, std::uint32_t{VESK2_CAUSE_CRL_WRONG_TAG});
    EXPECT_STREQ(record->crlTag, "(revoke updates)");
    EXPECT_STREQ(record->requestedTag, "(revoke other)");
    EXPECT_STREQ(record->sentence, "The list's tag is (revoke updates), not (revoke other).");
    Vesk2FreeFailureA(record);
    // Valid from 2025 to 2070: not over 2071 to 2072.
    EXPECT_NE(Vesk2CrlVerifyFileA(list.c_str(), nullptr, 3187296000, 3218832000, nullptr), 0u);
    EXPECT_EQ(Cause(), "VESK2_CAUSE_CRL_NOT_VALID");
    EXPECT_NE(Vesk2CrlVerifyFileA(Path("none.crl").c_str(), nullptr, 0, 0, nullptr), 0u);
    EXPECT_EQ(Cause(), "VESK2_CAUSE_FILE_MISSING");
}

}  // namespace
