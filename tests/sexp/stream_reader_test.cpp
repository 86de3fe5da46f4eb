// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "sexp_test_util.h"

namespace {

using namespace sexptest;
using vesk2::sexp::ByteString;

// Reads s-expressions from bytes and checks the result, mostly by turning the list back into
// bytes. ReadStream fills a Ref with the list and, on request, the end position; FileEncoding then
// gives the form that keeps display hints, and Canonical the form without them. Other tests
// compare error codes, probe the limits on atom size and nesting, make allocations fail at
// successive points, and hold two ways of reading an atom against each other.
TEST(StreamReader, FileEncodingRoundTripsByteForByte) {
    // The four-byte [utf-8] atom ends in a lone lead byte, 0xc3, so the reader must keep hinted
    // bytes that are not valid UTF-8.
    const std::string cases[] = {
        "()",
        "(3:abc[utf-8]2:hi0:)",
        "(3:acl(5:entry(4:hash6:sha2563:\x01\xff\x02)[bin]4:\x7f\x01\x02\x03))",
        "((1:a)(1:b(1:c)))",
        "([num]1:\x07[bin]0:[utf-8]4:\xc3\xa9t\xc3)",
        std::string("(8192:") + std::string(8192, 'z') + ")",
    };
    for (const std::string& bytes : cases) {
        Ref<SExpression> list;
        std::int32_t end = 0;
        ASSERT_EQ(ReadStream(bytes, &list, &end), vesk2::platform::kOk) << bytes;
        EXPECT_EQ(end, static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(FileEncoding(*list), bytes);
    }
}

TEST(StreamReader, EmbeddedZeroBytesAreKept) {
    // The explicit length is needed because a plain C string would end at the first zero byte. It
    // counts 6 bytes up to the b, 5 for the hint, 4 for the second atom and 1 for the bracket, 16
    // in all.
    std::string bytes("(3:a\0b[bin]2:\0\0)", 16);
    Ref<SExpression> list;
    ASSERT_EQ(ReadStream(bytes, &list), vesk2::platform::kOk);
    EXPECT_EQ(FileEncoding(*list), bytes);
    EXPECT_EQ(Canonical(*list), std::string("(3:a\0b2:\0\0)", 11));
}

TEST(StreamReader, HintsAreReadAndLeftOutOfTheCanonicalForm) {
    Ref<SExpression> list;
    ASSERT_EQ(ReadStream("(3:abc[utf-8]2:hi0:)", &list), vesk2::platform::kOk);
    ASSERT_EQ(list->Count(), 3u);
    // The cast is unchecked and relies on the input above, whose second and third elements are
    // atoms and not lists.
    auto* second = static_cast<ByteString*>(list->FirstNode()->next->element);
    auto* third = static_cast<ByteString*>(list->LastNode()->element);
    EXPECT_EQ(second->Hint(), vesk2::sexp::kHintUtf8);
    EXPECT_EQ(third->Length(), 0u);
    EXPECT_EQ(Canonical(*list), "(3:abc2:hi0:)");
}

TEST(StreamReader, StopsAfterTheOutermostList) {
    Ref<SExpression> list;
    std::int32_t end = 0;
    ASSERT_EQ(ReadStream("(1:a)(1:b)trailing", &list, &end), vesk2::platform::kOk);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(Canonical(*list), "(1:a)");
}

// The code depends on where the input breaks. "(3:ab" ends inside an atom that announced three
// bytes and gives a parse error, while "(3:abc" ends after a whole atom, where another element or
// the closing bracket is due, and gives the file-open code. In each case the out pointer must stay
// null.
TEST(StreamReader, MalformedInputGetsItsCode) {
    struct Case {
        std::string bytes;
        std::uint32_t code;
    } cases[] = {
        {"", VESK2_ERR_FILE_OPEN},             // no "(" at all
        {"3:abc", VESK2_ERR_INVALID_DATA},     // not a list
        {"( 3:abc)", VESK2_ERR_INVALID_DATA},  // a space is read as an atom
        {"(3:abc", VESK2_ERR_FILE_OPEN},       // cut off inside the list
        {"(3:ab", VESK2_ERR_PARSE_FILE},       // short atom
        {"(3abc)", VESK2_ERR_INVALID_DATA},    // no colon
        {"((1:a)", VESK2_ERR_FILE_OPEN},       //
        {"(8193:" + std::string(8193, 'x') + ")", VESK2_ERR_MAX_BYTE_STRING},
        {"(00003:abc)", VESK2_ERR_MAX_BYTE_STRING},  // five digits
        {"(99999:x)", VESK2_ERR_MAX_BYTE_STRING},
        {"([hex]1:a)", VESK2_ERR_PARSE_FILE},
        {"([bin1:a)", VESK2_ERR_PARSE_FILE},  // unclosed hint
        {"([", VESK2_ERR_PARSE_FILE},
        {"([bin-bin-bin]1:a)", VESK2_ERR_PARSE_FILE},  // eleven bytes
        {"([]1:a)", VESK2_ERR_PARSE_FILE},
        {"([bin]abc)", VESK2_ERR_INVALID_DATA},
        {"(0:", VESK2_ERR_PARSE_FILE},  // even an empty atom needs data after it
    };
    for (const Case& c : cases) {
        Ref<SExpression> list;
        EXPECT_EQ(ReadStream(c.bytes, &list).Code(), c.code) << c.bytes.substr(0, 40);
        EXPECT_FALSE(list) << c.bytes.substr(0, 40);
    }
}

TEST(StreamReader, TakesTheLargestAtomAndTenByteHints) {
    Ref<SExpression> list;
    EXPECT_EQ(ReadStream("(8192:" + std::string(8192, 'x') + ")", &list), vesk2::platform::kOk);
    // Ten bytes of hint text are read before the name is checked.
    EXPECT_EQ(ReadStream("([0123456789]1:a)", &list), VESK2_ERR_PARSE_FILE);
    // Leading zeros are accepted up to four digits and are lost on writing: 0003 comes back as 3.
    EXPECT_EQ(ReadStream("(0003:abc)", &list), vesk2::platform::kOk);
    EXPECT_EQ(Canonical(*list), "(3:abc)");
}

TEST(StreamReader, RefusesNonNullOutAndMissingSource) {
    Ref<SExpression> list;
    ASSERT_EQ(ReadStream("()", &list), vesk2::platform::kOk);
    vesk2::sexp::ByteBuffer source;
    source.AttachCopy("()", 2);
    // A borrowed pointer to a live list stands for an out parameter already in use. ReadList must
    // refuse it, since overwriting it could lose a reference.
    SExpression* held = list.Get();
    EXPECT_EQ(vesk2::sexp::ReadList(&held, &source, nullptr), VESK2_ERR_INVALID_PARAM);
    SExpression* none = nullptr;
    EXPECT_EQ(vesk2::sexp::ReadList(&none, nullptr, nullptr), VESK2_ERR_INVALID_PARAM);
}

TEST(StreamReader, NestingIsBounded) {
    auto nested = [](int depth) { return std::string(depth, '(') + std::string(depth, ')'); };
    Ref<SExpression> list;
    EXPECT_EQ(ReadStream(nested(vesk2::sexp::kMaxReaderNesting), &list), vesk2::platform::kOk);
    EXPECT_EQ(ReadStream(nested(vesk2::sexp::kMaxReaderNesting + 1), &list),
              VESK2_ERR_INVALID_S_EXPRESSION);
    EXPECT_EQ(ReadStream(nested(100000), &list), VESK2_ERR_INVALID_S_EXPRESSION);
    // With no closing bracket the input is also cut short, yet the nesting code is expected, so
    // the depth has to be checked on the way in, before the bytes run out.
    EXPECT_EQ(ReadStream(std::string(100000, '('), &list), VESK2_ERR_INVALID_S_EXPRESSION);
}

TEST(StreamReader, FailingAllocationsLeaveNothingBehind) {
    const std::string bytes = "(3:abc(4:deep(1:x))[bin]2:zz)";
    // Each round lets the failure strike later, until a read finishes without meeting it. That
    // round must succeed and ends the loop.
    for (std::int64_t n = 0;; ++n) {
        Ref<SExpression> list;
        vesk2::sexp::ByteBuffer source;
        source.AttachCopy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        // Armed after the source has its copy, so that the injected failure falls in ReadList and
        // not in the setup.
        vesk2::platform::MemFailAfter(n);
        vesk2::platform::Result code = vesk2::sexp::ReadList(list.Out(), &source, nullptr);
        bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (!injected) {
            ASSERT_EQ(code, vesk2::platform::kOk);
            break;
        }
        EXPECT_EQ(code, VESK2_ERR_MEM_ALLOC) << n;
        EXPECT_FALSE(list);
    }
}

// The in-memory atom read takes a shortcut for whole atoms: it gives the
// same code, position, bytes and hint as the general read for every form.
TEST(StreamReader, AtomShortcutMatchesTheGeneralRead) {
    const std::string cases[] = {
        "3:abc",
        "3:abcd",
        "3:ab",
        "0:",
        "0:x",
        "1:",
        ":abc",
        "",
        "abc",
        "3abc",
        "0003:abc",
        "12345:abc",
        "9999:x",
        "8193:x",
        "[text/plain]3:abc",
        "[x]3:abc",
        std::string("4:\0\0\0\0", 6),
        "(3:abc)",
    };
    for (const std::string& bytes : cases) {
        vesk2::sexp::ByteBuffer general, direct;
        general.AttachCopy(bytes.data(), std::int32_t(bytes.size()));
        direct.AttachCopy(bytes.data(), std::int32_t(bytes.size()));
        ByteString a(nullptr), b(nullptr);
        // The cast to the base class picks the general read; the call below passes the ByteBuffer
        // itself and gets the shortcut.
        vesk2::platform::Result codeA = a.ReadAtom(static_cast<vesk2::sexp::ByteSource*>(&general));
        vesk2::platform::Result codeB = b.ReadAtom(&direct);
        EXPECT_EQ(codeA, codeB) << bytes;
        // Compared after failed reads too, so the shortcut must leave the source where the general
        // read leaves it, even on an error.
        EXPECT_EQ(general.Position(), direct.Position()) << bytes;
        EXPECT_EQ(a.Hint(), b.Hint()) << bytes;
        ASSERT_EQ(a.Length(), b.Length()) << bytes;
        if (a.Length()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Data()), a.Length()),
                      std::string(reinterpret_cast<const char*>(b.Data()), b.Length()));
        }
    }
}

}  // namespace
