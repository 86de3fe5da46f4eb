// SPDX-License-Identifier: Apache-2.0
// Revocation lists: the strict reader and the children it rebuilds.
#include "spki/crl.h"

#include <gtest/gtest.h>

#include <string>

#include "spki/hash.h"
#include "spki_test_util.h"

namespace {

using vesk2::sexp::Ref;
using vesk2::spki::Crl;
using namespace spkitest;

// Serves as the default time in Item, so a case that is not about times needs to name just its
// hash.
const std::string kTime = A("2012-01-01_00:00:00");

std::string Item(const std::string& hash, const std::string& time = kTime) {
    return L({A("item"), hash, time});
}

// Glues the outer text by hand instead of through L, so a test can build forms that are wrong on
// purpose. Each list argument is the plain concatenation of its items: a + b puts two items in one
// list, and an empty string leaves just the list's name. An empty version drops that field
// altogether.
std::string CrlText(const std::string& list1, const std::string& list2,
                    const std::string& version = "(7:version1:1)") {
    return "(3:crl" + version + "(5:list1" + list1 + ")(5:list2" + list2 + "))";
}

TEST(CrlParse, ListsAndRebuiltChildren) {
    const std::string a = Item(HashText("sha1", Bytes(20, 'a')));
    const std::string b = Item(HashText("sha256", Bytes(32, 'b')), A("any text", "utf-8"));
    const std::string c = Item(HashText("rmd160", Bytes(20, 'c')));
    struct Case {
        std::string list1, list2;
        std::uint32_t count1, count2;
    };
    const Case cases[] = {
        {"", "", 0, 0},
        {a, "", 1, 0},
        {"", a + b, 0, 2},
        {a + b, c, 2, 1},
    };
    for (const Case& k : cases) {
        const std::string text = CrlText(k.list1, k.list2);
        SCOPED_TRACE(text);
        Ref<Crl> crl;
        ASSERT_EQ(ParseAs(text, &crl), vesk2::platform::kOk);
        EXPECT_EQ(FileEncoding(*crl), text);
        ASSERT_NE(crl->List1(), nullptr);
        ASSERT_NE(crl->List2(), nullptr);
        EXPECT_EQ(FileEncoding(*crl->List1()), "(5:list1" + k.list1 + ")");
        EXPECT_EQ(crl->List1()->Count(), 1 + k.count1);
        EXPECT_EQ(crl->List2()->Count(), 1 + k.count2);
        EXPECT_EQ(crl->Tag(), nullptr);
        // The fields are the children themselves.
        EXPECT_EQ(crl->Count(), 4u);
        EXPECT_EQ(crl->LastNode()->element, crl->List2());
        EXPECT_EQ(crl->LastNode()->previous->element, crl->List1());
        if (k.count1 != 0) {
            auto* item =
                static_cast<vesk2::sexp::SExpression*>(crl->List1()->FirstNode()->next->element);
            auto* hash = static_cast<vesk2::spki::Hash*>(item->FirstNode()->next->element);
            EXPECT_TRUE(hash->IsHash());
        }
    }
}

TEST(CrlParse, Refusals) {
    const std::string good = Item(HashText("sha1", Bytes(20)));
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"version 2", CrlText("", "", "(7:version1:2)"), VESK2_ERR_INVALID_DATA},
        {"no version", CrlText("", "", ""), VESK2_ERR_INVALID_DATA},
        {"md5 item", CrlText(Item(HashText("md5", Bytes(16))), ""), VESK2_ERR_HASH_ID},
        {"short sha256", CrlText("", Item(HashText("sha256", Bytes(20)))), VESK2_ERR_INVALID_HASH},
        {"byte after an item", "(3:crl(7:version1:1)(5:list1" + good + "x)(5:list2))",
         VESK2_ERR_INVALID_DATA},
        {"lists swapped", "(3:crl(7:version1:1)(5:list2)(5:list1))", VESK2_ERR_INVALID_DATA},
        {"list2 misnamed", "(3:crl(7:version1:1)(5:list1)(5:list3))", VESK2_ERR_INVALID_DATA},
        {"item without time", CrlText(L({A("item"), HashText("sha1", Bytes(20))}), ""),
         VESK2_ERR_INVALID_DATA},
        {"item named otherwise", CrlText(L({A("items"), HashText("sha1", Bytes(20)), kTime}), ""),
         VESK2_ERR_INVALID_DATA},
        {"bad time hint", CrlText(Item(HashText("sha1", Bytes(20)), A("t", "x")), ""),
         VESK2_ERR_PARSE_FILE},
        {"cut short", "(3:crl(7:version1:1)(5:list1" + good, VESK2_ERR_FILE_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Crl> crl;
        EXPECT_EQ(ParseAs(c.text, &crl).Code(), c.code);
    }
}

TEST(CrlTag, KeepsItsOwnReference) {
    Ref<Crl> crl;
    ASSERT_EQ(ParseAs(CrlText("", ""), &crl), vesk2::platform::kOk);
    Ref<vesk2::sexp::SExpression> tag(new vesk2::sexp::SExpression(nullptr));
    ASSERT_EQ(tag->AppendText("tag"), vesk2::platform::kOk);
    crl->SetTag(tag.Get());
    EXPECT_EQ(tag->RefCount(), 2);
    crl->SetTag(nullptr);
    EXPECT_EQ(tag->RefCount(), 1);
    crl->SetTag(tag.Get());
    crl.Reset();
    EXPECT_EQ(tag->RefCount(), 1);
}

}  // namespace
