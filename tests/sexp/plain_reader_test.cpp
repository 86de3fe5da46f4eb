// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "sexp_test_util.h"

namespace {

using namespace sexptest;

TEST(PlainTextReader, TokensAndListsUnderTheName) {
    struct Case {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"", "(3:tag)"},
        {"   ", "(3:tag)"},
        {"(a (b c))", "(3:tag(1:a(1:b1:c)))"},
        {"install (folder x)", "(3:tag7:install(6:folder1:x))"},
        {"a\tb\nc", "(3:tag1:a1:b1:c)"},
        {"()", "(3:tag(0:))"},
        {"((a))", "(3:tag(0:(1:a)))"},
        {"( a)", "(3:tag(0:1:a))"},
        {"(*  set   x  y )", "(3:tag(1:*3:set1:x1:y))"},
        {"a(b)c", "(3:tag1:a(1:b)1:c)"},
        {"\xc3\xa9t\xc3\xa9", "(3:tag5:\xc3\xa9t\xc3\xa9)"},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list;
        ASSERT_EQ(vesk2::sexp::ParsePlain(list.Out(), c.text, "tag", nullptr), vesk2::platform::kOk)
            << c.text;
        EXPECT_EQ(Canonical(*list), c.canonical) << c.text;
    }
}

TEST(PlainTextReader, MalformedInputGetsItsCode) {
    struct Case {
        const char* text;
        std::uint32_t code;
    } cases[] = {
        {"(a b", 29}, {"(", 29}, {"((a)", 29}, {")", 28}, {"a )", 28}, {"(a))", 28},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list;
        EXPECT_EQ(vesk2::sexp::ParsePlain(list.Out(), c.text, "tag", nullptr).Code(), c.code)
            << c.text;
        EXPECT_FALSE(list);
    }
}

TEST(PlainTextReader, RefusesBadArgumentsAndDeepNesting) {
    Ref<SExpression> list;
    EXPECT_EQ(vesk2::sexp::ParsePlain(list.Out(), nullptr, "tag", nullptr),
              VESK2_ERR_INVALID_PARAM);
    ASSERT_EQ(vesk2::sexp::ParsePlain(list.Out(), "a", "tag", nullptr), vesk2::platform::kOk);
    SExpression* held = list.Get();
    EXPECT_EQ(vesk2::sexp::ParsePlain(&held, "a", "tag", nullptr), VESK2_ERR_INVALID_PARAM);
    auto nested = [](int depth) { return std::string(depth, '(') + std::string(depth, ')'); };
    // The outer list counts as the first level.
    EXPECT_EQ(vesk2::sexp::ParsePlain(
                  list.Out(), nested(vesk2::sexp::kMaxReaderNesting - 1).c_str(), "tag", nullptr),
              vesk2::platform::kOk);
    EXPECT_EQ(vesk2::sexp::ParsePlain(list.Out(), nested(vesk2::sexp::kMaxReaderNesting).c_str(),
                                      "tag", nullptr),
              VESK2_ERR_INVALID_S_EXPRESSION);
    EXPECT_EQ(vesk2::sexp::ParsePlain(list.Out(), std::string(100000, '(').c_str(), "tag", nullptr),
              VESK2_ERR_INVALID_S_EXPRESSION);
}

}  // namespace
