// SPDX-License-Identifier: Apache-2.0
// Threshold subjects: k and n as read, rebuilt with the hint "num", and
// public keys only as members.
#include "spki/threshold_subject.h"

#include <gtest/gtest.h>

#include <string>

#include "key_fixtures.h"
#include "spki/public_key.h"
#include "spki_test_util.h"

namespace {

using vesk2::sexp::Ref;
using vesk2::spki::ThresholdSubject;
using namespace spkitest;

// Takes k and n as finished atoms and not as numbers, so a test can give them hints, extra bytes
// or no bytes at all.
std::string Threshold(const std::string& k, const std::string& n, const std::string& members) {
    return "(6:k-of-n" + k + n + members + ")";
}

TEST(ThresholdSubjectParse, CountsAreRebuiltWithNumHints) {
    const std::string keys = PublicText(RsaKey(0)) + PublicText(DsaKey(0)) + PublicText(RsaKey(1));
    struct Case {
        std::string k, n;
        std::uint32_t expectK, expectN;
    };
    const Case cases[] = {
        {A("\x02"), A("\x03"), 2, 3},
        {A("\x02", "num"), A("\x03", "num"), 2, 3},
        {A("\x02", "bin"), A("\x03", "utf-8"), 2, 3},
        // Only the first byte counts.
        {A(std::string("\x01\xff", 2)), A(std::string("\x03\x00", 2)), 1, 3},
    };
    for (const Case& c : cases) {
        const std::string text = Threshold(c.k, c.n, keys);
        SCOPED_TRACE(c.k + c.n);
        Ref<ThresholdSubject> subject;
        ASSERT_EQ(ParseAs(text, &subject), vesk2::platform::kOk);
        EXPECT_TRUE(subject->IsThreshold());
        EXPECT_EQ(subject->K(), c.expectK);
        EXPECT_EQ(subject->N(), c.expectN);
        const std::string rebuilt =
            Threshold(A(std::string(1, static_cast<char>(c.expectK)), "num"),
                      A(std::string(1, static_cast<char>(c.expectN)), "num"), keys);
        EXPECT_EQ(FileEncoding(*subject), rebuilt);
        EXPECT_EQ(subject->Count(), 3 + c.expectN);
        for (auto* node = subject->FirstNode()->next->next->next; node; node = node->next) {
            EXPECT_FALSE(static_cast<vesk2::spki::Subject*>(node->element)->IsHash());
        }
    }
    // The producer writes what the reader rebuilds.
    Ref<ThresholdSubject> made;
    const std::string producerText = Encoded(
        vesk2::producer::KOfN(2, {RsaKey(0).Public(), DsaKey(0).Public(), RsaKey(1).Public()}));
    ASSERT_EQ(ParseAs(producerText, &made), vesk2::platform::kOk);
    EXPECT_EQ(FileEncoding(*made), producerText);
}

TEST(ThresholdSubjectParse, Refusals) {
    const std::string key = PublicText(RsaKey(0));
    const std::string hash = HashText("sha1", Bytes(20));
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"a hash member", Threshold(A("\x01"), A("\x02"), key + hash), VESK2_ERR_INVALID_DATA},
        {"a threshold member",
         Threshold(A("\x01"), A("\x01"), Threshold(A("\x01"), A("\x01"), key)),
         VESK2_ERR_INVALID_DATA},
        {"fewer keys than n", Threshold(A("\x01"), A("\x02"), key) + ")(7:comment10:0123456789)",
         VESK2_ERR_INVALID_DATA},
        {"fewer keys than n at the end", Threshold(A("\x01"), A("\x02"), key), VESK2_ERR_FILE_OPEN},
        {"more keys than n", Threshold(A("\x01"), A("\x01"), key + key), VESK2_ERR_INVALID_DATA},
        {"hint on k-of-n", "([num]6:k-of-n" + A("\x01") + A("\x01") + key + ")",
         VESK2_ERR_INVALID_DATA},
        {"bad hint on k", Threshold(A("\x01", "hex"), A("\x01"), key), VESK2_ERR_PARSE_FILE},
        {"cut short", Threshold(A("\x01"), A("\x01"), key).substr(0, 20), VESK2_ERR_FILE_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<ThresholdSubject> subject;
        EXPECT_EQ(ParseAs(c.text, &subject).Code(), c.code);
    }
}

TEST(ThresholdSubjectParse, EmptyCountIsRefusedAtTheAtom) {
    // An empty k or n holds no count: refused with 9, and the reader has not
    // gone beyond the empty atom.
    const std::string key = PublicText(RsaKey(0));
    const std::string emptyK = Threshold("0:", A("\x01"), key);
    const std::string emptyN = Threshold(A("\x01"), "0:", key);
    std::int32_t position = 0;
    EXPECT_EQ(ParseAt<ThresholdSubject>(emptyK, &position), VESK2_ERR_PARSE_FILE);
    // The head takes 9 bytes and the empty atom 2, so the reader has to stand at 11, with n and
    // the key unread.
    EXPECT_EQ(position, static_cast<std::int32_t>(std::string("(6:k-of-n0:").size()));
    EXPECT_EQ(ParseAt<ThresholdSubject>(emptyN, &position), VESK2_ERR_PARSE_FILE);
    // The literal is split because a hex escape takes in every hex digit after it, and the 0 would
    // become part of it. The expected position is 9 + 3 + 2 = 14.
    EXPECT_EQ(position, static_cast<std::int32_t>(std::string("(6:k-of-n1:\x01"
                                                              "0:")
                                                      .size()));
    // Also when the empty atom ends the data.
    EXPECT_EQ(ParseAt<ThresholdSubject>("(6:k-of-n0:", &position), VESK2_ERR_PARSE_FILE);
    // The same 11 as with data following, so the refusal does not depend on what comes after the
    // empty atom.
    EXPECT_EQ(position, 11);
}

}  // namespace
