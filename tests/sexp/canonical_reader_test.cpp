// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "sexp_test_util.h"

namespace {

using namespace sexptest;

vesk2::platform::Result ParseCounted(const std::string& text, Ref<SExpression>* out,
                                     std::int32_t* position) {
    return vesk2::sexp::ParseCanonical(out->Out(), text.data(),
                                       static_cast<std::int32_t>(text.size()), position, nullptr);
}

TEST(CountedTextReader, AcceptsWhitespaceBetweenElements) {
    struct Case {
        std::string text;
        std::string canonical;
        std::int32_t end;
    } cases[] = {
        {"()", "()", 2},
        {"( 3:acl (5:entry 1:x))", "(3:acl(5:entry1:x))", 22},
        {" \t\r\n\v\f(1:a)rest", "(1:a)", 11},
        {"(3:a b\n1:c)", "(3:a b1:c)", 11},
        {std::string("(1:a)\0(1:b)", 11), "(1:a)", 5},
        {std::string("(3:\0\0\0 2:\0x)", 12),
         std::string("(3:\0\0\0"
                     "2:\0x)",
                     11),
         12},
        {"(0:)", "(0:)", 4},
        {"(01:a)", "(1:a)", 6},
        {"(10000:" + std::string(10000, 'q') + ")", "(10000:" + std::string(10000, 'q') + ")",
         10008},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list;
        std::int32_t position = 0;
        ASSERT_EQ(ParseCounted(c.text, &list, &position), vesk2::platform::kOk) << c.text;
        EXPECT_EQ(Canonical(*list), c.canonical);
        EXPECT_EQ(position, c.end) << c.text;
    }
}

TEST(CountedTextReader, ReadsSeveralListsInARow) {
    const std::string text = "(3:acl(5:entry))  (1:b) ";
    std::int32_t position = 0;
    Ref<SExpression> first, second, third;
    ASSERT_EQ(ParseCounted(text, &first, &position), vesk2::platform::kOk);
    EXPECT_EQ(position, 16);
    ASSERT_EQ(ParseCounted(text, &second, &position), vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*second), "(1:b)");
    EXPECT_EQ(ParseCounted(text, &third, &position), VESK2_ERR_BUFFER_OVERFLOW);
    EXPECT_EQ(position, 23);  // unchanged by the failure
}

TEST(CountedTextReader, MalformedInputGetsItsCode) {
    struct Case {
        std::string text;
        std::uint32_t code;
    } cases[] = {
        {"", VESK2_ERR_BUFFER_OVERFLOW},
        {"   ", VESK2_ERR_BUFFER_OVERFLOW},
        {std::string("\0(1:a)", 6), VESK2_ERR_BUFFER_OVERFLOW},
        {"x", VESK2_ERR_UNEXPECTED_CHAR},
        {"(3:acl", VESK2_ERR_INVALID_S_EXPRESSION},
        {"(", VESK2_ERR_INVALID_S_EXPRESSION},
        {"(3:acl ", VESK2_ERR_INVALID_S_EXPRESSION},
        {"(1:a(", VESK2_ERR_INVALID_S_EXPRESSION},
        {"(1:a(1:b", VESK2_ERR_INVALID_S_EXPRESSION},
        {"(3:ab", VESK2_ERR_BUFFER_OVERFLOW},
        {"(9:abc)", VESK2_ERR_BUFFER_OVERFLOW},
        {"(3abc)", VESK2_ERR_UNEXPECTED_CHAR},
        {"((1:a))", VESK2_ERR_UNEXPECTED_CHAR},
        {"( )", VESK2_ERR_UNEXPECTED_CHAR},
        {"([bin]1:a)", VESK2_ERR_UNEXPECTED_CHAR},
        {"(1:a)", 0},
        {std::string("(1:a\0)", 6), VESK2_ERR_INVALID_S_EXPRESSION},
        {"(99999999999999999999:a)", VESK2_ERR_BUFFER_OVERFLOW},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list;
        std::int32_t position = 0;
        EXPECT_EQ(ParseCounted(c.text, &list, &position).Code(), c.code) << c.text;
        EXPECT_EQ(bool(list), c.code == 0) << c.text;
        if (c.code != 0) {
            EXPECT_EQ(position, 0) << c.text;
        }
    }
}

TEST(CountedTextReader, LengthBoundsTheTextEvenWithoutNul) {
    const char text[] = "(3:abc)(3:abc)";
    Ref<SExpression> list;
    std::int32_t position = 0;
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), text, 5, &position, nullptr),
              VESK2_ERR_BUFFER_OVERFLOW);
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), text, 6, &position, nullptr),
              VESK2_ERR_INVALID_S_EXPRESSION);
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), text, 7, &position, nullptr),
              vesk2::platform::kOk);
}

TEST(CountedTextReader, RefusesBadArgumentsAndDeepNesting) {
    Ref<SExpression> list;
    std::int32_t position = 0;
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), nullptr, 0, &position, nullptr),
              VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), "()", 2, nullptr, nullptr),
              VESK2_ERR_INVALID_PARAM);
    position = 3;
    EXPECT_EQ(vesk2::sexp::ParseCanonical(list.Out(), "()", 2, &position, nullptr),
              VESK2_ERR_INVALID_PARAM);
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "(1:a";
        return text + std::string(depth, ')');
    };
    position = 0;
    EXPECT_EQ(ParseCounted(nested(vesk2::sexp::kMaxReaderNesting), &list, &position),
              vesk2::platform::kOk);
    position = 0;
    EXPECT_EQ(ParseCounted(nested(vesk2::sexp::kMaxReaderNesting + 1), &list, &position),
              VESK2_ERR_INVALID_S_EXPRESSION);
    position = 0;
    EXPECT_EQ(ParseCounted(nested(100000), &list, &position), VESK2_ERR_INVALID_S_EXPRESSION);
}

}  // namespace
