// SPDX-License-Identifier: Apache-2.0
// The engine's reader, printer, keyword table, byte comparison and pool.
#include <cstring>
#include <vector>

#include "crypto/tessl.h"
#include "engine/bytes.h"
#include "engine/keywords.h"
#include "engine/pool.h"
#include "engine_fixture.h"
#include "platform/memory.h"
#include "sexp/s_expression.h"

namespace vesk2::engine::tests {
using sexp::SExpression;

namespace {

using ReaderTest = EngineTest;

// Checks the engine's reader, printer, keyword lookup, comparisons, pool and error mapping, mostly
// by running tables of small inputs. The reader tests use the fixture's context, where parsed text
// stays alive and nodes are released when the test ends. The pool tests make contexts of their own
// on a recording allocator, so they destroy them themselves and can compare blocks handed out with
// blocks returned. Keyword ids and block sizes are often written as plain numbers, so a change to
// them shows up here.
struct ParseCase {
    const char* text;
    std::int32_t rc;
};

// The texts are already canonical, an atom being its byte count, a colon and the bytes.
// Neighbouring rows separate similar errors: "(2:a" promises two bytes and has one left, while in
// "(1:a" the atom is whole and only the parenthesis is missing. Likewise 2147483650 is refused as
// a length, but 2147483649 is read and then found longer than the text.
TEST_F(ReaderTest, ParseErrorsAndRoundTrips) {
    const ParseCase cases[] = {
        {"(3:acl)", 0},
        {"(4:file1:a)", 0},
        {"(4:file(3:sub1:x)[4:text]3:abc)", 0},
        {"([4:text]3:abc)", 0},
        {"(1:a2:bb(1:c(1:d)))", 0},
        {"(3:acl)trailing bytes", 0},
        {"()", SPKI_ERR_BAD_LTH_FORMAT},
        {"(01:a)", SPKI_ERR_BAD_LTH_FORMAT},
        {"((1:a))", SPKI_ERR_BAD_LTH_FORMAT},
        {"(1:a 1:b)", SPKI_ERR_BAD_SEXP_FORMAT},
        {"(1:a0:)", SPKI_ERR_BAD_SEXP_FORMAT},
        {"(1:a", SPKI_ERR_SEXP_NOT_CLOSED},
        {"(1:a(1:b)", SPKI_ERR_SEXP_NOT_CLOSED},
        {"1:a", SPKI_ERR_BAD_SEXP_START},
        {"", SPKI_ERR_BAD_SEXP_START},
        {"(2:a", SPKI_ERR_STRING_TOO_LONG},
        {"(1a)", SPKI_ERR_COLON_EXPECTED},
        {"(1:", SPKI_ERR_STRING_TOO_LONG},
        {"(12", SPKI_ERR_COLON_EXPECTED},
        {"(2147483650:a)", SPKI_ERR_LTH_TOO_BIG},
        {"(2147483649:a)", SPKI_ERR_STRING_TOO_LONG},
        {"([4:text3:abc)", SPKI_ERR_DISP_HINT_NOT_CLOSED},
        {"([4:text", SPKI_ERR_DISP_HINT_TOO_LONG},
        {"([4:text]", SPKI_ERR_DISP_HINT_TOO_LONG},
        {"([0:]1:a)", SPKI_ERR_BAD_LTH_FORMAT},
    };
    for (const ParseCase& c : cases) {
        // Starts as null so that the check after a failed parse can show that no partial node was
        // handed out.
        SpkiNode* node = nullptr;
        std::int32_t rc = ParseCanonical(c.text, &node);
        EXPECT_EQ(c.rc, rc) << c.text;
        if (rc != 0) {
            EXPECT_EQ(nullptr, node) << c.text;
            continue;
        }
        std::string text = c.text;
        std::string printed = Print(node);
        // The printed form is compared with the start of the text only, because the reader stops
        // at the closing parenthesis. For "(3:acl)trailing bytes" it is the first 7 characters,
        // and sourceLength must be 7 too.
        EXPECT_EQ(text.substr(0, printed.size()), printed) << c.text;
        EXPECT_EQ(static_cast<std::int32_t>(printed.size()), node->sourceLength) << c.text;
    }
}

// A head becomes a keyword head only when its word is known and it has no display hint; "alpha"
// has id 4, but with a hint it turns into a name head with keyword -1. A zero byte ends the word,
// so "tag" followed by one is still keyword 119 and prints without the extra byte.
TEST_F(ReaderTest, HeadsBecomeKeywordOrNameHeads) {
    struct Case {
        std::string text;
        std::int32_t kind;
        std::int32_t keyword;  // of the head node or its string
        const char* printed;
    } cases[] = {
        {"(3:acl)", kKeywordHead, 3, "(3:acl)"},
        {"(5:alpha)", kKeywordHead, 4, "(5:alpha)"},
        {"([1:h]5:alpha)", kNameHead, -1, "([1:h]5:alpha)"},
        {"(4:file1:a)", kNameHead, -1, "(4:file1:a)"},
        {"(6:sha256)", kKeywordHead, 129,
         "(3:??"
         "?)"},
        {"(3:and)", kKeywordHead, 0x10000, "(3:and)"},
        {"(5:valid)", kKeywordHead, 0x10003, "(5:valid)"},
        {std::string("(4:tag\0)", 8), kKeywordHead, 119, "(3:tag)"},
    };
    for (const Case& c : cases) {
        SpkiNode* node = nullptr;
        ASSERT_EQ(0, ParseCanonical(c.text, &node)) << c.text;
        EXPECT_EQ(c.kind, node->kind) << c.text;
        // A keyword head keeps the id in the node itself, a name head in its string.
        EXPECT_EQ(c.keyword, node->kind == kKeywordHead ? node->keyword : node->string->keyword);
        EXPECT_EQ(c.printed, Print(node)) << c.text;
    }
    // Further atoms stay atoms but carry their keyword id.
    SpkiNode* list = Parse("(file set [h]set)");
    // Here list is the head "file", next is "set" and the one after it is the hinted "set", which
    // loses its id just as a hinted head does.
    EXPECT_EQ(kAtom, list->next->kind);
    EXPECT_EQ(kKwSet, list->next->string->keyword);
    EXPECT_EQ(-1, list->next->next->string->keyword);
}

TEST_F(ReaderTest, NestingIsBounded) {
    // The limit itself must parse and one level more must be refused; the last depth shows that a
    // far deeper text gets the same error instead of exhausting the stack.
    for (int depth : {kMaxEngineNesting, kMaxEngineNesting + 1, 100000}) {
        std::string text;
        // Depth 2 gives "(1:a(1:a))".
        for (int i = 0; i < depth; ++i) text += "(1:a";
        text += std::string(static_cast<std::size_t>(depth), ')');
        SpkiNode* node = nullptr;
        std::int32_t rc = ParseCanonical(text, &node);
        EXPECT_EQ(depth <= kMaxEngineNesting ? 0 : SPKI_ERR_BAD_SEXP, rc) << depth;
        if (rc == 0) {
            EXPECT_EQ(text, Print(node));
        }
    }
    // The context stays usable after a refused text.
    EXPECT_EQ("(3:acl)", Print(Parse("(acl)")));
}

// The helper Print allocates exactly PrintedLength bytes and expects the printer to stop at the
// end of them, so a wrong length fails there. Atoms of 9, 10 and 100 bytes are used because their
// length prefix grows by a digit each time: they take 11, 13 and 104 characters.
TEST_F(ReaderTest, PrintedLengthMatchesOutput) {
    std::string nine(9, 'n'), ten(10, 't'), hundred(100, 'h');
    for (std::string notation :
         {"(a [hint]b (c (d [x]e)) " + nine + " " + ten + " " + hundred + ")",
          std::string("(tag (*))"), "(" + hundred + " (" + ten + "))"}) {
        SpkiNode* node = Parse(notation);
        EXPECT_EQ(Canon(notation), Print(node));
    }
}

TEST_F(ReaderTest, TemplateNodesHaveNoSource) {
    SpkiNode* range = nullptr;
    ASSERT_EQ(0, ParseTemplate(&context_, "(1:*5:range(2:ge1:a))", &range));
    // The node did not come through ParseCanonical, so it must be handed to the fixture to be
    // released.
    Keep(range);
    for (const SpkiNode* n = range; n; n = n->next) EXPECT_EQ(nullptr, n->source);
    // The loop above follows next only and does not enter the sublist. The third element is the
    // node that holds "(2:ge1:a)", so its list is checked separately.
    EXPECT_EQ(nullptr, range->next->next->list->source);
    EXPECT_EQ("(1:*5:range(2:ge1:a))", Print(range));
}

TEST_F(ReaderTest, KeywordLookup) {
    // Looking up a word and then asking for the name of its id must lead back to the same word.
    // The one exception is sha256, whose id 129 has the placeholder as its name.
    const char* all[] = {"*",
                         "a",
                         "acl",
                         "alpha",
                         "and",
                         "b",
                         "binary",
                         "c",
                         "canceled",
                         "cert",
                         "comment",
                         "crl",
                         "d",
                         "date",
                         "delta-crl",
                         "display",
                         "do",
                         "dsa-sha1",
                         "e",
                         "entry",
                         "g",
                         "ge",
                         "hash",
                         "issuer",
                         "issuer-info",
                         "k-of-n",
                         "keyholder",
                         "l",
                         "le",
                         "md5",
                         "n",
                         "name",
                         "not-after",
                         "not-before",
                         "null",
                         "numeric",
                         "object-hash",
                         "one-time",
                         "online",
                         "p",
                         "prefix",
                         "private-key",
                         "propagate",
                         "public-key",
                         "q",
                         "range",
                         "reval",
                         "rsa-pkcs1",
                         "rsa-pkcs1-md5",
                         "rsa-pkcs1-sha1",
                         "rsa-pkcs1-sig",
                         "sequence",
                         "set",
                         "sha1",
                         "sha256",
                         "signature",
                         "subject",
                         "subject-info",
                         "tag",
                         "time",
                         "uri",
                         "valid",
                         "version"};
    for (const char* word : all) {
        std::int32_t id = LookupKeyword(reinterpret_cast<const std::uint8_t*>(word),
                                        static_cast<std::int32_t>(std::strlen(word)));
        // Stops at a word that is not found, so that KeywordName is not asked about a negative id.
        ASSERT_GE(id, 1) << word;
        EXPECT_STREQ(id == 129 ? "???" : word, KeywordName(id)) << word;
    }
    // The whole word must match, in lower case, so "tags" and "Acl" give -1, as does the empty
    // string. A zero byte ends the word: the 6 bytes of the tag row are found as "tag", id 119.
    struct Case {
        std::string bytes;
        std::int32_t id;
    } cases[] = {{"subject", 117},
                 {"not-after", 67},
                 {"version", 123},
                 {"sha256", 129},
                 {std::string("tag\0zz", 6), 119},
                 {"tags", -1},
                 {"", -1},
                 {"Acl", -1},
                 {"zzz", -1},
                 {"!", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, LookupKeyword(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                      static_cast<std::int32_t>(c.bytes.size())))
            << c.bytes;
    }
    // An id without a name gives the placeholder rather than null; 0x10001 is such a gap between
    // the ids of "and" (0x10000) and "valid" (0x10003).
    EXPECT_STREQ("???", KeywordName(0));
    EXPECT_STREQ("???", KeywordName(128));
    EXPECT_STREQ("???", KeywordName(0x10001));
}

// CompareBytes goes from the first byte and uses length only to break a tie, while CompareDigits
// ignores leading pad bytes and then ranks the longer value higher. So 01 00 is less than ff as
// bytes but greater as digits, and 00 05 equals 05 only as digits. Bytes after an embedded zero do
// not count in either when the lengths are equal, as the rows with x and y show.
TEST(EngineBytes, CompareTables) {
    struct Case {
        std::string a, b;
        int bytes;
        int digitsZero;  // CompareDigits with pad 0x00
    } cases[] = {
        {"ab", "abc", kBytesLess, kBytesLess},
        {"b", "abc", kBytesGreater, kBytesLess},
        {std::string("a\0x", 3), std::string("a\0y", 3), kBytesEqual, kBytesEqual},
        {std::string("ab\0\0", 4), "ab", kBytesEqual, kBytesGreater},
        {"", "", kBytesEqual, kBytesEqual},
        {std::string("\0\x05", 2), "\x05", kBytesLess, kBytesEqual},
        {std::string("\x01\x00", 2), "\xff", kBytesLess, kBytesGreater},
        {"\xff", "\x01", kBytesGreater, kBytesGreater},
    };
    for (const Case& c : cases) {
        auto* a = reinterpret_cast<const std::uint8_t*>(c.a.data());
        auto* b = reinterpret_cast<const std::uint8_t*>(c.b.data());
        auto al = static_cast<std::int32_t>(c.a.size());
        auto bl = static_cast<std::int32_t>(c.b.size());
        EXPECT_EQ(c.bytes, CompareBytes(a, al, b, bl)) << c.a << "/" << c.b;
        EXPECT_EQ(c.digitsZero, CompareDigits(a, al, b, bl, 0)) << c.a << "/" << c.b;
    }
    // A null pointer gives unknown even with length 0, unlike the two empty strings in the table,
    // which are equal.
    EXPECT_EQ(kBytesUnknown,
              CompareBytes(nullptr, 0, reinterpret_cast<const std::uint8_t*>("a"), 1));
    const std::uint8_t digits[] = "0012";
    // With '0' as the pad, the two leading zeros of "0012" are skipped and the rest equals "12".
    EXPECT_EQ(kBytesEqual, CompareDigits(digits, 4, digits + 2, 2, '0'));
    // The two strings have the same bytes and differ only in the display hint, which is enough to
    // make them not comparable: the result is unknown, neither less nor greater.
    SpkiString plain{1, 0, -1, 0, nullptr, 1, reinterpret_cast<const std::uint8_t*>("a")};
    SpkiString hinted{1,
                      0,
                      -1,
                      1,
                      reinterpret_cast<const std::uint8_t*>("h"),
                      1,
                      reinterpret_cast<const std::uint8_t*>("a")};
    EXPECT_EQ(kBytesEqual, CompareStrings(&plain, &plain));
    EXPECT_EQ(kBytesUnknown, CompareStrings(&plain, &hinted));
    EXPECT_EQ(kBytesUnknown, CompareStrings(&plain, nullptr));
}

// The pool's allocator, recording what it hands out and gets back.
struct Recorder {
    // Only granted requests are recorded, so the element count is both the index of the next
    // allocation and the number of blocks that must come back.
    std::vector<std::size_t> sizes;
    int released = 0;
    // A negative value means that no allocation fails; 1 grants the first block and refuses later
    // ones.
    int failFrom = -1;  // allocation index from which allocations fail
    static void* Allocate(std::size_t size, void* user) {
        auto* self = static_cast<Recorder*>(user);
        if (self->failFrom >= 0 && static_cast<int>(self->sizes.size()) >= self->failFrom) {
            return nullptr;
        }
        self->sizes.push_back(size);
        return vesk2::platform::MemAlloc(size);
    }
    static void Release(void* block, void* user) {
        ++static_cast<Recorder*>(user)->released;
        vesk2::platform::MemFree(block);
    }
};

TEST(EnginePool, BlocksAndFreeLists) {
    Recorder recorder;
    SpkiAllocator allocator{Recorder::Allocate, Recorder::Release, &recorder};
    SpkiContext context;
    ASSERT_EQ(0, CreateContext(&context, &allocator));
    // Creating the context already takes the first block.
    ASSERT_EQ(std::vector<std::size_t>{4096}, recorder.sizes);
    // A request above 4072 bytes gets a block of its own.
    void* big = PoolAllocate(&context.pool, 5000);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(big) % 8);
    // A block carries 24 bytes besides the request, which is also where the 4072 comes from: 4096
    // less 24.
    EXPECT_EQ(5000u + 24u, recorder.sizes.back());
    // Small requests fill blocks of 4096 bytes.
    for (int i = 0; i < 1000; ++i) ASSERT_NE(nullptr, PoolAllocate(&context.pool, 40));
    // Index 0 is the first block and index 1 the large one, so the small blocks begin at 2.
    for (std::size_t i = 2; i < recorder.sizes.size(); ++i) EXPECT_EQ(4096u, recorder.sizes[i]);
    // A block has room for 101 requests of 40 bytes, so 1000 of them need at most 10 new blocks.
    // The bound works out as 2 + 9 + 1 = 12, the 9 being 40000 / 4072 rounded down.
    EXPECT_LE(recorder.sizes.size(), 2u + 40u * 1000u / 4072u + 1u);
    // A released record is the next one of its kind.
    SpkiNode* node = NewKeywordNode(&context, 3);
    Release(&context, node);
    // The same address must come back although the keyword differs, which shows that the released
    // record was reused. This second node is not released by itself; destroying the context
    // returns its block.
    EXPECT_EQ(node, NewKeywordNode(&context, 4));
    std::size_t blocks = recorder.sizes.size();
    DestroyContext(&context);
    EXPECT_EQ(static_cast<int>(blocks), recorder.released);

    Recorder failing;
    // Refuses the very first block, so creation itself must fail, with its own code for a pool
    // that could not be made.
    failing.failFrom = 0;
    SpkiAllocator failingAllocator{Recorder::Allocate, Recorder::Release, &failing};
    EXPECT_EQ(SPKI_ERR_NO_POOL, CreateContext(&context, &failingAllocator));
}

TEST(EnginePool, ParseFailsCleanlyWithoutMemory) {
    std::string text = Canon("(cert (issuer (public-key K1)) (subject (public-key K2)) (tag (*)))");
    for (int budget = 0; budget < 8; ++budget) {
        Recorder recorder;
        // Gives 1 or 2. With 1 the filling loop below ends when the first block is full and no
        // other is granted; with 2 it ends as soon as a second block arrives, which leaves the
        // reader the rest of that block.
        recorder.failFrom = 1 + budget % 2;
        SpkiAllocator allocator{Recorder::Allocate, Recorder::Release, &recorder};
        SpkiContext context;
        ASSERT_EQ(0, CreateContext(&context, &allocator));
        // Fill the first block so that the reader needs another.
        while (PoolAllocate(&context.pool, 8) && recorder.sizes.size() == 1) {
        }
        auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        SpkiCursor cursor{bytes, bytes + text.size()};
        SpkiNode* node = nullptr;
        std::int32_t rc = ParseExpression(&context, &cursor, &node);
        // Both outcomes are accepted, but a failure must be the out-of-memory code and must leave
        // node null, so the caller has nothing to release.
        if (rc) {
            EXPECT_EQ(SPKI_ERR_NO_MEM, rc);
            EXPECT_EQ(nullptr, node);
        } else {
            Release(&context, node);
        }
        DestroyContext(&context);
        // Holds after a failed parse too: the blocks used by an unfinished tree go back with the
        // context.
        EXPECT_EQ(static_cast<int>(recorder.sizes.size()), recorder.released);
    }
}

TEST(EngineErrors, TextsAndCryptoMapping) {
    EXPECT_EQ(std::u16string(u"Bad k-of-n syntax"), SpkiErrorText(SPKI_ERR_KOFN_SYNTAX));
    // Some codes have a sentence as their text and others, like this one, just their symbolic
    // name.
    EXPECT_EQ(std::u16string(u"SPKI_ERR_BAD_SEXP"), SpkiErrorText(SPKI_ERR_BAD_SEXP));
    // A code without a text gives null, so a caller has to check before using the result.
    EXPECT_EQ(nullptr, SpkiErrorText(-131));
    // The mapping loses detail: an unknown hash and an unknown algorithm become the same engine
    // error, and record, key, length and binding failures all end as the general unknown error.
    struct Case {
        std::uint32_t crypto;
        std::int32_t engine;
    } cases[] = {
        {0, SPKI_OK},
        {TESSL_ERR_NULL_ARG, SPKI_ERR_NULL_PARAM},
        {TESSL_ERR_UNKNOWN_HASH, SPKI_ERR_UNKNOWN_HASH},
        {TESSL_ERR_UNKNOWN_ALGORITHM, SPKI_ERR_UNKNOWN_HASH},
        {TESSL_ERR_NO_MEMORY, SPKI_ERR_NO_MEM},
        {TESSL_ERR_BAD_RECORD, SPKI_ERR_UNKNOWN},
        {TESSL_ERR_BAD_KEY, SPKI_ERR_UNKNOWN},
        {TESSL_ERR_BAD_LENGTH, SPKI_ERR_UNKNOWN},
        {TESSL_ERR_FAILED, SPKI_ERR_UNKNOWN},
        {TESSL_BIND_MODULE_MISSING, SPKI_ERR_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(c.engine, MapCryptoResult(c.crypto)) << c.crypto;
}

}  // namespace
}  // namespace vesk2::engine::tests

namespace vesk2::engine::tests {
namespace {

// Builds a list in the object model, copies it into engine nodes and checks that the copy reads
// like parsed text, with "tag" recognised as a keyword head and, unlike template nodes, a source.
TEST_F(ReaderTest, EngineCopyOfAnObjectModelList) {
    SExpression* list = nullptr;
    ASSERT_EQ(vesk2::platform::kOk, SExpression::CreateNamed(&list, "tag", nullptr));
    ASSERT_EQ(vesk2::platform::kOk, list->AppendText("read"));
    SpkiNode* copy = nullptr;
    ASSERT_EQ(0, ToEngine(&context_, list, &copy));
    EXPECT_EQ("(3:tag4:read)", Print(copy));
    EXPECT_EQ(kKeywordHead, copy->kind);
    EXPECT_NE(nullptr, copy->source);
    // The copy has its own release call and was not given to the fixture, so it must be dropped
    // here, before the context goes away.
    DropEngineCopy(&context_, copy);
    list->Release();
    // A null list is reported as an error code and not turned into an empty copy.
    EXPECT_EQ(SPKI_ERR_NULL_PARAM, ToEngine(&context_, static_cast<SExpression*>(nullptr), &copy));
}

}  // namespace
}  // namespace vesk2::engine::tests
