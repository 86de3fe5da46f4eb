// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "sexp/time_stamp.h"
#include "sexp_test_util.h"

namespace {

using namespace sexptest;
using vesk2::sexp::ByteString;
using vesk2::sexp::DExpression;
using vesk2::sexp::TimeStamp;

TEST(ByteString, SetDataLimits) {
    struct Case {
        std::uint32_t length;
        std::uint32_t code;
    } cases[] = {{0, 2}, {1, 0}, {8192, 0}, {8193, 14}};
    const std::string bytes(8193, 'b');
    for (const Case& c : cases) {
        Ref<ByteString> atom(new ByteString(nullptr));
        EXPECT_EQ(atom->SetData(bytes.data(), c.length, vesk2::sexp::kHintBin).Code(), c.code)
            << c.length;
        EXPECT_EQ(atom->Length(), c.code == 0 ? c.length : 0u);
        EXPECT_EQ(atom->Hint(), c.code == 0 ? vesk2::sexp::kHintBin : 0u);
    }
    Ref<ByteString> atom(new ByteString(nullptr));
    EXPECT_EQ(atom->SetData(nullptr, 3, 0), VESK2_ERR_INVALID_PARAM);
}

TEST(ByteString, ReserveKeepsABufferWithinEightBytes) {
    Ref<ByteString> atom(new ByteString(nullptr));
    ASSERT_EQ(atom->Reserve(20), vesk2::platform::kOk);
    struct Step {
        std::uint32_t length;
        bool kept;
    } steps[] = {{20, true}, {13, true}, {12, false}, {12, true}, {13, false}};
    for (const Step& s : steps) {
        vesk2::platform::MemResetCount();
        ASSERT_EQ(atom->Reserve(s.length), vesk2::platform::kOk);
        EXPECT_EQ(vesk2::platform::MemAllocationCount(), s.kept ? 0u : 1u) << s.length;
        EXPECT_EQ(atom->Length(), s.length);
    }
}

TEST(ByteString, EqualsTextAndToWide) {
    Ref<ByteString> atom = Atom("tag");
    EXPECT_TRUE(atom->EqualsText("tag"));
    EXPECT_FALSE(atom->EqualsText("tags"));
    EXPECT_FALSE(atom->EqualsText("ta"));
    EXPECT_FALSE(atom->EqualsText(nullptr));
    EXPECT_TRUE(Atom("")->EqualsText(""));
    // Bytes are decoded as UTF-8. An invalid byte such as 0xFF becomes U+FFFD instead of failing
    // the conversion, and a character beyond U+FFFF takes two char16_t units.
    struct Case {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"abc", u"abc"},
        {"", u""},
        {"\xc3\xa9t\xe2\x82\xac", u"\u00e9t\u20ac"},
        {"a\xff", u"a\ufffd"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        char16_t* wide = Atom(c.bytes)->ToWide();
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::u16string(wide), c.wide);
        // The wide text is a separate allocation that the caller must free.
        vesk2::platform::MemFree(wide);
    }
}

TEST(SExpression, AppendRemoveAndClearKeepTheLinksSound) {
    Ref<SExpression> list(new SExpression(nullptr));
    Ref<ByteString> stranger = Atom("x");
    EXPECT_EQ(list->Remove(stranger.Get()), VESK2_ERR_NOT_IN_LIST);
    EXPECT_EQ(list->Remove(nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(list->Append(nullptr), VESK2_ERR_PARAM_NULL);

    ByteString* only = Atom("only").Detach();
    ASSERT_EQ(list->Append(only), vesk2::platform::kOk);
    ASSERT_EQ(list->Remove(only), vesk2::platform::kOk);
    EXPECT_EQ(list->FirstNode(), nullptr);
    EXPECT_EQ(list->LastNode(), nullptr);
    only->Release();

    for (const char* text : {"a", "b", "c", "d"})
        ASSERT_EQ(list->AppendText(text), vesk2::platform::kOk);
    EXPECT_EQ(list->AppendText(""), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(list->AppendText(nullptr), VESK2_ERR_INVALID_PARAM);
    DExpression* b = list->FirstNode()->next->element;
    DExpression* d = list->LastNode()->element;
    DExpression* a = list->First();
    EXPECT_EQ(list->Remove(b), vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*list), "(1:a1:c1:d)");
    EXPECT_EQ(list->Remove(b), VESK2_ERR_NOT_IN_LIST);
    b->Release();
    ASSERT_EQ(list->Remove(d), vesk2::platform::kOk);
    d->Release();
    ASSERT_EQ(list->Remove(a), vesk2::platform::kOk);
    a->Release();
    EXPECT_EQ(Canonical(*list), "(1:c)");
    EXPECT_EQ(list->FirstNode(), list->LastNode());
    EXPECT_EQ(list->FirstNode()->previous, nullptr);
    ASSERT_EQ(list->AppendText("e"), vesk2::platform::kOk);
    EXPECT_EQ(list->LastNode()->previous, list->FirstNode());
    EXPECT_EQ(Canonical(*list), "(1:c1:e)");
    list->Clear();
    EXPECT_TRUE(list->IsEmpty());
    ASSERT_EQ(list->AppendText("f"), vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*list), "(1:f)");
}

TEST(SExpression, ListsOwnOneReferencePerElement) {
    Ref<ByteString> atom = Atom("shared");
    {
        Ref<SExpression> list(new SExpression(nullptr));
        atom->AddRef();
        ASSERT_EQ(list->Append(atom.Get()), vesk2::platform::kOk);
        EXPECT_EQ(atom->RefCount(), 2);
    }
    EXPECT_EQ(atom->RefCount(), 1);
}

TEST(SExpression, CreateNamedWithKeepsTheStampAlive) {
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    ASSERT_EQ(stamp->SetTime(86400), vesk2::platform::kOk);
    SExpression* list = nullptr;
    stamp->AddRef();  // the maker's extra reference; the list takes the other
    ASSERT_EQ(SExpression::CreateNamedWith(&list, "time-of-signing", stamp.Get(), nullptr),
              vesk2::platform::kOk);
    stamp.Reset();  // the maker drops its own
    Ref<SExpression> held(list);
    EXPECT_EQ(Canonical(*held), "(15:time-of-signing19:1970-01-02_00:00:00)");
    EXPECT_EQ(held->LastNode()->element->RefCount(), 1);

    Ref<SExpression> named;
    ASSERT_EQ(SExpression::CreateNamedWith(named.Out(), "name", nullptr, nullptr),
              vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*named), "(4:name)");
    ASSERT_EQ(SExpression::CreateNamed(named.Out(), "acl", nullptr), vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*named), "(3:acl)");
    EXPECT_TRUE(named->HasName("acl"));
    ASSERT_EQ(SExpression::CreateVersion(named.Out(), nullptr), vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*named), "(7:version1:1)");
    SExpression* occupied = named.Get();
    EXPECT_EQ(SExpression::CreateNamed(&occupied, "x", nullptr), VESK2_ERR_INVALID_PARAM);
}

TEST(SExpression, FailedMakersLeaveNoList) {
    for (std::int64_t n = 0; n < 6; ++n) {
        SExpression* list = nullptr;
        vesk2::platform::MemFailAfter(n);
        vesk2::platform::Result code = SExpression::CreateVersion(&list, nullptr);
        vesk2::platform::MemFailNever();
        if (code.ok()) {
            list->Release();
            break;
        }
        EXPECT_EQ(code, VESK2_ERR_MEM_ALLOC);
        EXPECT_EQ(list, nullptr);
    }
}

TEST(SExpression, GetTagText) {
    struct Case {
        const char* bytes;
        const char* name;
        const char* text;  // null: no text
    } cases[] = {
        {"(3:tag(1:a1:b))", "tag", "(a b)"},
        {"(3:tag(1:a1:b))", "tags", nullptr},
        {"(3:tag(1:a1:b))", nullptr, "(tag (a b))"},
        {"(3:tag(1:a1:b))", "", "tag (a b)"},
        {"(3:tag)", "tag", nullptr},
        {"(3:tag1:*)", "tag", "*"},
        {"(4:tagx1:*)", "tag", nullptr},
        {"()", nullptr, "()"},
        {"()", "", nullptr},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list;
        ASSERT_EQ(ReadStream(c.bytes, &list), vesk2::platform::kOk);
        char* text = list->GetTagText(c.name);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.bytes << " " << c.name;
        } else {
            ASSERT_NE(text, nullptr) << c.bytes;
            EXPECT_STREQ(text, c.text);
        }
        vesk2::platform::MemFree(text);
    }
}

TEST(SExpression, LookupsWalkTheChildren) {
    Ref<SExpression> list;
    ASSERT_EQ(ReadStream("(4:cert(6:issuer1:a)(7:subject1:b)(7:subject1:c))", &list),
              vesk2::platform::kOk);
    EXPECT_TRUE(list->HasName("cert"));
    ASSERT_NE(list->FindList("subject"), nullptr);
    EXPECT_EQ(Canonical(*list->FindList("subject")), "(7:subject1:b)");
    EXPECT_EQ(list->FindList("cert"), nullptr);
    EXPECT_EQ(list->Count(), 4u);
    EXPECT_EQ(std::u16string(list->StoreFolder()), u"");
    EXPECT_EQ(std::u16string(list->StoreExtension()), u"");
    EXPECT_FALSE(list->IsHash());
}

}  // namespace
