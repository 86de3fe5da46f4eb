// SPDX-License-Identifier: Apache-2.0
// Validity windows of credentials, narrowed by the caller's validity.
#include "engine/validity.h"

#include "engine/graph.h"
#include "engine_fixture.h"

namespace vesk2::engine::tests {
namespace {

using ValidityTest = EngineTest;

// A missing date reads as "-", so the table can tell an open bound from a dated one. The bytes are
// taken by their stored length.
std::string Text(const SpkiString* date) {
    return date ? std::string(reinterpret_cast<const char*>(date->bytes), date->length) : "-";
}

TEST_F(ValidityTest, CredentialFieldsAndCallerWindow) {
    struct Case {
        const char* fields;  // the credential's validity fields, inside (cert ...)
        const char* caller;  // "" for none
        std::int32_t rc;
        // Null in the cases that fail: their window is not compared. "-" instead demands that the
        // bound is absent.
        const char* notBefore;
        const char* notAfter;
    } cases[] = {
        {"", "", 0, "-", "-"},
        {"(not-before 2024-01-01)", "", 0, "2024-01-01", "-"},
        {"(valid (not-before 2024-01-01) (not-after 2024-12-31))", "", 0, "2024-01-01",
         "2024-12-31"},
        {"(valid (not-before A) (not-before B))", "", -159, nullptr, nullptr},
        {"(not-after A) (valid (not-after B))", "", -160, nullptr, nullptr},
        {"(valid x (y) (not-after 2030))", "", 0, "-", "2030"},
        {"(not-after 2024-06-01)", "(valid (not-before 2024-07-01) (not-after 2024-08-01))", -168,
         nullptr, nullptr},
        {"(not-after 2024-07-01)", "(valid (not-before 2024-07-01) (not-after 2024-08-01))", 0,
         "2024-07-01", "2024-07-01"},
        {"(valid (not-before 2024-01-01) (not-after 2025-01-01))", "(valid 2024-05-05)", 0,
         "2024-05-05", "2024-05-05"},
        {"(not-before 2024-01-01)", "(not-before 2023-01-01)", 0, "2024-01-01", "-"},
        {"(not-after 2024-01-01)", "(not-after 2025-01-01)", 0, "-", "2024-01-01"},
        {"", "(valid (valid 2024-02-02))", 0, "2024-02-02", "2024-02-02"},
        {"", "(tag x)", 0, "-", "-"},
        // Different hints never make a window empty; the second one wins.
        {"(not-before [h]9999)", "(not-after 0000)", 0, "9999", "0000"},
        {"(not-before [h]2024)", "(not-before 2020)", 0, "2020", "-"},
    };
    // The window keeps the later start and the earlier end. An end of 2024-07-01 against a
    // caller's 2024-07-01 to 2024-08-01 leaves that one day, which still passes; an end of
    // 2024-06-01 lies before the start and gives -168.
    for (const Case& c : cases) {
        SpkiTuple* t = NewTuple(&context_);
        SpkiNode* credential = Parse(std::string("(cert ") + c.fields + ")");
        std::int32_t rc = 0;
        // Starts behind the name cert and stops at the first failing field, so a later field
        // cannot overwrite its code: A is read with 0, then B gives -160.
        for (SpkiNode* e = credential->next; e && !rc; e = e->next) {
            rc = ReadValidityField(&context_, t, e);
        }
        if (!rc && *c.caller) rc = NarrowValidity(&context_, t, Parse(c.caller));
        EXPECT_EQ(c.rc, rc) << c.fields << " / " << c.caller;
        if (c.notBefore) {
            EXPECT_EQ(c.notBefore, Text(t->notBefore)) << c.fields << " / " << c.caller;
            EXPECT_EQ(c.notAfter, Text(t->notAfter)) << c.fields << " / " << c.caller;
        }
        // Each case has its own tuple, released even when an expectation failed, since EXPECT does
        // not leave the loop.
        Release(&context_, t);
    }
    EXPECT_EQ(SPKI_ERR_NULL_PARAM, NarrowValidity(&context_, nullptr, Parse("(valid)")));
}

}  // namespace
}  // namespace vesk2::engine::tests
