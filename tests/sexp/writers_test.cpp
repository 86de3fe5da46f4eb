// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sexp_test_util.h"

namespace {

using namespace sexptest;
using vesk2::sexp::ByteString;

// Checks the output side of s-expressions: the canonical and printable writers, the lengths that
// go with them, the piecewise display, digests and equality. Most tests read a list from bytes
// with Read, run one writer and compare with a fixed result; atoms that the reader would refuse
// and very deep trees are built directly. Hex and DigestHex turn digests into text, and
// CollectPieces is the sink that gathers what Display hands over.
std::string Hex(const std::uint8_t* bytes, std::uint32_t length) {
    std::string out;
    char two[3];
    for (std::uint32_t i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::string DigestHex(const vesk2::sexp::DExpression& e, std::uint32_t algorithm, bool omitHints) {
    std::uint8_t* digest = nullptr;
    std::uint32_t length = 0;
    // On success the digest is a buffer that now belongs to the caller and goes back through
    // MemFree.
    vesk2::platform::Result code = e.Digest(algorithm, omitHints, &digest, &length);
    if (!code.ok()) return "code " + std::to_string(code.Code());
    std::string hex = Hex(digest, length);
    vesk2::platform::MemFree(digest);
    return hex;
}

Ref<SExpression> Read(const std::string& bytes) {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns one.
    Ref<SExpression> list;
    EXPECT_EQ(ReadStream(bytes, &list), vesk2::platform::kOk) << bytes;
    return list;
}

// The context is the test's vector. Each piece comes with its length and is copied into a string,
// so the vector does not point into the tree.
vesk2::platform::Result CollectPieces(const char* bytes, std::uint32_t length, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, length);
    return vesk2::platform::kOk;
}

// The text lengths add up as follows: an atom counts its bytes plus one, a list counts 3 plus its
// children plus one for each gap between them. For (a b (c)) the inner list is 3 + 2 = 5, and the
// whole is 3 + 2 + 2 + 5 + 2 = 14.
TEST(Writers, LengthsOfTheTextForms) {
    struct Case {
        std::string bytes;
        std::uint32_t canonical, text;
    } cases[] = {
        {"()", 2, 3},
        {"(3:abc)", 7, 7},
        {"(1:a1:b(1:c))", 13, 14},
        {"([bin]10:0123456789)", 15, 14},
        {"(()())", 6, 10},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list = Read(c.bytes);
        EXPECT_EQ(list->CanonicalLength(), c.canonical) << c.bytes;
        EXPECT_EQ(list->TextLength(), c.text) << c.bytes;
        EXPECT_EQ(Canonical(*list).size(), c.canonical);
    }
    EXPECT_EQ(Atom("abc")->CanonicalLength(), 5u);
    EXPECT_EQ(Atom("abc")->TextLength(), 4u);
    EXPECT_EQ(Atom("")->CanonicalLength(), 2u);
}

TEST(Writers, CanonicalWriterStopsAtTheBufferEnd) {
    Ref<SExpression> list = Read("(3:abc(1:x))");
    const std::string canonical = "(3:abc(1:x))";
    for (std::uint32_t size = 0; size <= canonical.size(); ++size) {
        // The buffer has its full length even when a smaller size is passed, so the limit under
        // test is the size argument and not the real end of the memory.
        std::string buffer(canonical.size(), '\0');
        std::uint32_t position = 0;
        vesk2::platform::Result code =
            list->WriteCanonical(reinterpret_cast<std::uint8_t*>(buffer.data()), &position, size);
        if (size < canonical.size()) {
            EXPECT_EQ(code, VESK2_ERR_BUFFER_OVERFLOW) << size;
        } else {
            ASSERT_EQ(code, vesk2::platform::kOk);
            EXPECT_EQ(buffer, canonical);
            EXPECT_EQ(position, size);
        }
    }
    // Writing continues at the given position.
    std::string buffer(4 + canonical.size(), '-');
    // The size passed below is the end of the whole buffer counted from its start, 4 + 12 = 16,
    // and not the room left after the position.
    std::uint32_t position = 4;
    ASSERT_EQ(list->WriteCanonical(reinterpret_cast<std::uint8_t*>(buffer.data()), &position,
                                   static_cast<std::uint32_t>(buffer.size())),
              vesk2::platform::kOk);
    EXPECT_EQ(buffer, "----" + canonical);
    // The out pointer is already set, and ToCanonical refuses that instead of overwriting it.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(buffer.data());
    std::uint32_t length = 0;
    EXPECT_EQ(list->ToCanonical(&out, &length), VESK2_ERR_INVALID_PARAM);
}

TEST(Writers, PrintableTextLeavesThePositionOnTheNul) {
    Ref<SExpression> list = Read("(3:tag(1:a1:b)0:)");
    EXPECT_EQ(Text(*list), "(tag (a b) )");
    const std::string expected = "(tag (a b) )";
    // One byte more than the text, for the closing NUL. The filler 'x' shows that the NUL was
    // written and was not there before.
    std::string buffer(expected.size() + 1, 'x');
    std::uint32_t position = 0;
    ASSERT_EQ(list->WriteText(buffer.data(), &position, static_cast<std::uint32_t>(buffer.size())),
              vesk2::platform::kOk);
    EXPECT_EQ(position, expected.size());
    EXPECT_EQ(buffer, expected + '\0');
    position = 0;
    // Room for the text but not for its NUL counts as an overflow.
    EXPECT_EQ(
        list->WriteText(buffer.data(), &position, static_cast<std::uint32_t>(expected.size())),
        VESK2_ERR_BUFFER_OVERFLOW);
    Ref<SExpression> empty(new SExpression(nullptr));
    EXPECT_EQ(Text(*empty), "()");
}

// Printable text goes out as it is, other bytes as base64 between bars, and a [num] atom in
// decimal, so 0xff becomes 255. Elements are parted by a space. Inner lists get their brackets but
// the outermost list does not.
TEST(Writers, DisplayHandsOverPieces) {
    struct Case {
        std::string bytes;
        std::vector<std::string> pieces;
    } cases[] = {
        {std::string("(1:a4:\0bcd)", 11), {"a", " ", "|", "AGJjZA==", "|"}},
        {"(4:name(1:x1:y)())", {"name", " ", "(", "x", " ", "y", ")", " ", "(", ")"}},
        {"([bin]2:hi)", {"|", "aGk=", "|"}},
        {"([utf-8]2:\xc3\xa9[num]1:\xff)", {"\xc3\xa9", " ", "255"}},
        {"(3:a\tb)", {"|", "YQli", "|"}},
    };
    for (const Case& c : cases) {
        Ref<SExpression> list = Read(c.bytes);
        std::vector<std::string> pieces;
        ASSERT_EQ(list->Display(CollectPieces, &pieces, 0), vesk2::platform::kOk);
        EXPECT_EQ(pieces, c.pieces) << c.bytes;
    }
}

TEST(Writers, DisplayOfUnusualAtoms) {
    Ref<SExpression> list(new SExpression(nullptr));
    list->Append(Atom("", vesk2::sexp::kHintNum).Detach());  // empty number: nothing
    list->Append(Atom("zz", 7).Detach());                    // unknown hint: nothing
    list->Append(Atom("", vesk2::sexp::kHintBin).Detach());  // empty binary: two bars
    std::vector<std::string> pieces;
    ASSERT_EQ(list->Display(CollectPieces, &pieces, 0), vesk2::platform::kOk);
    EXPECT_EQ(pieces, (std::vector<std::string>{" ", " ", "|", "|"}));
    // A failing sink stops the display with its code.
    auto failing = [](const char*, std::uint32_t, void*) -> vesk2::platform::Result {
        return VESK2_ERR_WRITE_FILE;
    };
    EXPECT_EQ(Read("(1:a1:b)")->Display(failing, nullptr, 0), VESK2_ERR_WRITE_FILE);
}

TEST(Writers, DigestsOfFileAndCanonicalEncodings) {
    struct Case {
        std::string bytes;
        std::uint32_t algorithm;
        bool omitHints;
        const char* hex;
    } cases[] = {
        {"(3:abc)", vesk2::sexp::kHashSha256, false,
         "c2e56f541cc9262fdcafcb7a6f5e79bfe2b3771e9b14d916ab02b4505fde1f99"},
        {"(3:abc)", vesk2::sexp::kHashSha1, true, "ef78b5f24c46a0039f5f889af0344de1246c520e"},
        {"([bin]1:a)", vesk2::sexp::kHashSha256, false,
         "ce1fa2638203751e7564a6614f01d57b9bb68926a67ce8de2bfddcf831b68235"},
        {"([bin]1:a)", vesk2::sexp::kHashSha256, true,
         "e4eff4a2db39e6b96836fac9d8717537a467e9a3005841f1d4c43c25b299b676"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DigestHex(*Read(c.bytes), c.algorithm, c.omitHints), c.hex) << c.bytes;
    }
    // With hints left out, an atom with a hint and one without must give the same digest.
    EXPECT_EQ(DigestHex(*Atom("abc"), vesk2::sexp::kHashSha256, true),
              DigestHex(*Atom("abc", vesk2::sexp::kHintBin), vesk2::sexp::kHashSha256, true));
    EXPECT_EQ(DigestHex(*Read("()"), 9, false), "code 1003");
}

TEST(Writers, EqualsIgnoresDisplayHints) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"(3:abc[utf-8]2:hi)", "([bin]3:abc[num]2:hi)", true},
        {"(3:abc)", "(3:abd)", false},
        {"((1:a))", "(1:a)", false},
        {"()", "()", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.a)->Equals(Read(c.b).Get()), c.equal) << c.a << " " << c.b;
    }
    EXPECT_FALSE(Read("()")->Equals(nullptr));
}

// The reader refuses this depth, so the tree comes from Nested. With no atoms in it, the
// canonical, file and printable forms are the same run of brackets.
TEST(Writers, DeepAndLongTreesNeverExhaustTheStack) {
    const int depth = 100000;
    Ref<SExpression> deep = Nested(depth);
    EXPECT_EQ(deep->CanonicalLength(), 2u * depth);
    EXPECT_EQ(deep->TextLength(), 3u * depth);
    std::string canonical = Canonical(*deep);
    EXPECT_EQ(canonical, std::string(depth, '(') + std::string(depth, ')'));
    EXPECT_EQ(FileEncoding(*deep), canonical);
    EXPECT_EQ(Text(*deep), canonical);
    std::vector<std::string> pieces;
    EXPECT_EQ(deep->Display(CollectPieces, &pieces, 0), vesk2::platform::kOk);
    // Two brackets for each list but the outermost, and no spaces, as no list here has more than
    // one child.
    EXPECT_EQ(pieces.size(), 2u * (depth - 1));
    // 64 hex digits are the 32 bytes of SHA-256; the text DigestHex returns for an error would be
    // shorter.
    EXPECT_EQ(DigestHex(*deep, vesk2::sexp::kHashSha256, true).size(), 64u);
    deep.Reset();  // releasing must not recurse either

    Ref<SExpression> wide(new SExpression(nullptr));
    for (int i = 0; i < 1000000; ++i) wide->Append(Atom("x").Detach());
    EXPECT_EQ(wide->CanonicalLength(), 2u + 3u * 1000000);
}

}  // namespace
