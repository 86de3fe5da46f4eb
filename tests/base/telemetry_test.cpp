// SPDX-License-Identifier: Apache-2.0
// The telemetry record, its export and the statistics pieces joined into it.
#include "base/telemetry.h"

#include <gtest/gtest.h>

#include <string>

#include "base/statistics_text.h"
#include "platform/memory.h"
#include "vesk2.h"

namespace {

using namespace vesk2;
using namespace vesk2::base;

// The record that TelemetryAppend fills and Vesk2GetTelemetry reads is shared by the whole
// process, so each test clears it before and after; otherwise text from one test would show up in
// the exact comparisons of the next.
class Telemetry : public ::testing::Test {
  protected:
    void SetUp() override { TelemetryClear(); }
    void TearDown() override {
        // Turns injected allocation failures off even if a test ended before its own MemFailNever.
        vesk2::platform::MemFailNever();
        TelemetryClear();
    }
};

// Joins `times` copies of the text: Repeat("ab", 32) gives the 64 hexadecimal digits of a 32-byte
// digest.
std::string Repeat(const char* two, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += two;
    return out;
}

// The verification piece of the worked example: one ACL entry file, one
// stored revocation list replaced by the manifest's, success.
std::string WorkedExamplePiece() {
    const std::uint8_t manifest[32] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                       0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                       0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                       0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    std::uint8_t entry[32], stored[32];
    for (int i = 0; i < 32; ++i) entry[i] = 0x01, stored[i] = 0xF0;

    std::string piece;
    EXPECT_TRUE(AppendDigestHead(piece, manifest, 32));
    std::string aclItems, acl;
    EXPECT_TRUE(AppendFileStatistic(aclItems, u"/g/acl/root.acl", entry, 32));
    EXPECT_TRUE(AppendAclPresent(acl, aclItems));
    EXPECT_TRUE(AppendStatistic(acl, kAclFound));
    EXPECT_TRUE(AppendStatistic(piece, acl));
    std::string crlItems, crl;
    EXPECT_TRUE(AppendFileStatistic(crlItems, u"G:/g/cert/(revoke updates).crl", stored, 32));
    EXPECT_TRUE(AppendCrlPresent(crl, crlItems));
    EXPECT_TRUE(AppendStatistic(crl, kCrlUpdated));
    EXPECT_TRUE(AppendStatistic(crl, "1"));
    EXPECT_TRUE(AppendStatistic(piece, ", "));
    EXPECT_TRUE(AppendStatistic(piece, crl));
    EXPECT_TRUE(AppendVerificationEnd(piece, 0));
    return piece;
}

TEST_F(Telemetry, WorkedExampleByteForByte) {
    // The uneven spacing, "1 , " after the ACL count and a blank before the brace that closes only
    // the CRL items, is part of the expected bytes.
    const std::string expected =
        "\"" + Repeat("ab", 32) + "\":{" + "\"ACL_present\": {\"root.acl\": \"" + Repeat("01", 32) +
        "\"}, \"ACL_found\": 1 , " + "\"CRL_present\": {\"(revoke updates).crl\": \"" +
        Repeat("f0", 32) + "\" }, \"CRL_updated\": 1}";
    const std::string piece = WorkedExamplePiece();
    EXPECT_EQ(piece, expected);
    ASSERT_TRUE(TelemetryAppend(piece));
    EXPECT_EQ(std::string(Vesk2GetTelemetry()), "{" + expected + "}");
    // A later verification follows the closing brace.
    ASSERT_TRUE(TelemetryAppend(piece));
    // The first read left its braces in the record itself, so the second piece is joined after
    // them with ", " and the second read wraps everything again.
    EXPECT_EQ(std::string(Vesk2GetTelemetry()), "{{" + expected + "}, " + expected + "}");
}

TEST_F(Telemetry, RecordAppendsWrapsAndClears) {
    EXPECT_STREQ(Vesk2GetTelemetry(), "{}");
    EXPECT_STREQ(Vesk2GetTelemetry(), "{{}}");
    // Freeing a context also empties the record, and a null context does so too.
    EXPECT_EQ(Vesk2FreeContext(nullptr), 0u);
    EXPECT_STREQ(TelemetryRecord(), "");
    ASSERT_TRUE(TelemetryAppend("\"a\":{}"));
    ASSERT_TRUE(TelemetryAppend("\"b\":{}"));
    EXPECT_STREQ(Vesk2GetTelemetry(), "{\"a\":{}, \"b\":{}}");
    auto* context = static_cast<Vesk2Context*>(vesk2::platform::MemAlloc(sizeof(Vesk2Context)));
    EXPECT_EQ(Vesk2FreeContext(context), 0u);
    EXPECT_STREQ(TelemetryRecord(), "");
}

TEST_F(Telemetry, MemoryExhaustionLeavesTheRecordAsItWas) {
    const std::string first = "\"" + std::string(64, 'c') + "\":{}";  // beyond small-string room
    ASSERT_TRUE(TelemetryAppend(first));
    const std::string big(1000, 'x');
    // Fails from the very first allocation. Results are kept in locals and checked after
    // MemFailNever, so that the checks do not run under the failures.
    vesk2::platform::MemFailAfter(0);
    const bool appended = TelemetryAppend(big);
    // Without memory for the braces, the read hands back the record as it stands instead of null.
    const char* unwrapped = Vesk2GetTelemetry();
    vesk2::platform::MemFailNever();
    EXPECT_FALSE(appended);
    EXPECT_EQ(std::string(unwrapped), first);
    EXPECT_EQ(std::string(Vesk2GetTelemetry()), "{" + first + "}");

    std::string piece = "kept" + std::string(40, 'k');
    piece.shrink_to_fit();  // any append must allocate
    const std::string before = piece;
    vesk2::platform::MemFailAfter(0);
    const bool item = AppendFileStatistic(piece, u"/x/y.acl",
                                          reinterpret_cast<const std::uint8_t*>(big.data()), 200);
    const bool end = AppendVerificationEnd(piece, 12345678);
    vesk2::platform::MemFailNever();
    EXPECT_FALSE(item);
    EXPECT_FALSE(end);
    EXPECT_EQ(piece, before);
}

TEST_F(Telemetry, PieceEndsAndEdgeForms) {
    // The code is passed unsigned but printed signed: 4294967167 comes out as -129. Code 0 writes
    // no error member, just the brace.
    const struct {
        std::uint32_t code;
        const char* end;
    } ends[] = {
        {0, "}"},
        {5, ", \"error\": 5}"},
        {static_cast<std::uint32_t>(-129), ", \"error\": -129}"},
        {16386, ", \"error\": 16386}"},
    };
    for (const auto& e : ends) {
        std::string text;
        ASSERT_TRUE(AppendVerificationEnd(text, e.code));
        EXPECT_EQ(text, e.end) << e.code;
    }
    std::string text;
    // Empty item lists succeed without writing anything, so the text is still empty after all
    // three calls.
    EXPECT_TRUE(AppendAclPresent(text, ""));
    EXPECT_TRUE(AppendCrlPresent(text, ""));
    EXPECT_TRUE(AppendFileStatistic(text, u"a", nullptr, 0));  // no digits, no item
    EXPECT_EQ(text, "");
    const std::uint8_t bytes[] = {0x0A, 0xFF};
    // A path without a separator is taken whole as the name.
    EXPECT_TRUE(AppendFileStatistic(text, u"plain.acl", bytes, 2));
    EXPECT_EQ(text, "\"plain.acl\": \"0aff\"");
}

}  // namespace
