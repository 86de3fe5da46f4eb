// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "producer/producer.h"

using namespace vesk2::producer;

TEST(ProducerSexp, EncodingsOfHintedAtoms) {
    Sexp e = List({Atom("abc"), Atom("hi", Hint::Utf8), Atom(""), Atom("\x02", Hint::Num),
                   Atom("\xff", Hint::Bin), List()});
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // so the 1 of the next length would become part of it.
    EXPECT_EQ(Canonical(e),
              "(3:abc2:hi0:1:\x02"
              "1:\xff())");
    // A hint is written in brackets before its atom's length. The unhinted atoms and the empty
    // list read the same in both encodings.
    EXPECT_EQ(FileEncoding(e), "(3:abc[utf-8]2:hi0:[num]1:\x02[bin]1:\xff())");
    EXPECT_EQ(PrintableText(Named("tag", {Named("a", {Atom("b")}), Atom("c")})), "(tag (a b) c)");
}

TEST(ProducerSexp, ReadsWhatItWrites) {
    const std::string file = "(3:abc[utf-8]2:hi0:)";
    Sexp e = ReadOne(file);
    ASSERT_EQ(e.items.size(), 3u);
    EXPECT_EQ(e.items[1].hint, Hint::Utf8);
    EXPECT_EQ(FileEncoding(e), file);
    EXPECT_EQ(Canonical(e), "(3:abc2:hi0:)");
    EXPECT_EQ(ReadAll("(1:a)(1:b)").size(), 2u);
    // 8192 bytes is the longest atom read here; the next test expects 8193 to be refused.
    std::string big(8192, 'x');
    EXPECT_EQ(ReadOne("(8192:" + big + ")").items[0].bytes, big);
}

TEST(ProducerSexp, RefusesMalformedInput) {
    // Each text breaks one rule. In "(3:ab)" the length takes "ab)" as the atom, which leaves the
    // list unclosed.
    for (const std::string& bad : std::vector<std::string>{
             "( 1:a)", "(1:a", "([hex]1:a)", "(00003:abc)", "(8193:" + std::string(8193, 'x') + ")",
             "(3:ab)", "(1:a))", "(:)", ""}) {
        EXPECT_THROW(ReadOne(bad), Error) << bad;
    }
}

TEST(ProducerSexp, PlainTagText) {
    // ParsePlain puts what it reads into a list headed by "tag", so empty text gives "(3:tag)" and
    // words outside parentheses, like the x after the set, become further elements.
    struct Case {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"(a (b c))", "(3:tag(1:a(1:b1:c)))"},
        {"", "(3:tag)"},
        {"  (install)\t", "(3:tag(7:install))"},
        {"(* set read write) x", "(3:tag(1:*3:set4:read5:write)1:x)"},
        // The first element is the token right after "(", empty when a
        // space or a parenthesis follows: the library reads them so.
        {"( a b c)", "(3:tag(0:1:a1:b1:c))"},
        {"()", "(3:tag(0:))"},
        {"((a) b)", "(3:tag(0:(1:a)1:b))"},
        {"(a( b))", "(3:tag(1:a(0:1:b)))"},
    };
    for (const Case& c : cases) EXPECT_EQ(Canonical(ParsePlain(c.text)), c.canonical) << c.text;
    EXPECT_THROW(ParsePlain("(a b"), Error);
    EXPECT_THROW(ParsePlain("a)"), Error);
}

TEST(ProducerSexp, TagTextNamesRevocationLists) {
    // The text leaves out the enclosing "tag" list, and the file name is that text plus ".crl".
    EXPECT_EQ(TagText(ParsePlain("(revoke updates)")), "(revoke updates)");
    EXPECT_EQ(CrlFileName(ParsePlain("(revoke updates)")), "(revoke updates).crl");
    EXPECT_EQ(TagText(ParsePlain("a (b c)")), "a (b c)");
    // A tag with nothing after its head has no text to give.
    EXPECT_THROW(TagText(Named("tag")), Error);
}

TEST(ProducerSexp, Times) {
    // 86400 seconds is one full day after the epoch.
    EXPECT_EQ(FormatTime(86400), "1970-01-02_00:00:00");
    struct Case {
        const char* in;
        // A date alone means midnight, and the T and Z form comes out with an underscore and no
        // zone.
        const char* out;
    } good[] = {{"2070-01-01", "2070-01-01_00:00:00"},
                {"2011-03-05_14:07:00", "2011-03-05_14:07:00"},
                {"2011-03-05T14:07:00Z", "2011-03-05_14:07:00"},
                {"2024-02-29", "2024-02-29_00:00:00"}};
    for (const Case& c : good) EXPECT_EQ(ParseTime(c.in), c.out);
    // In order: no leap day in 2023, month 13, hour 24, no date at all, and a time without
    // seconds.
    for (const char* bad :
         {"2023-02-29", "2011-13-01", "2011-03-05_24:00:00", "yesterday", "2011-03-05_14:07"}) {
        EXPECT_THROW(ParseTime(bad), Error) << bad;
    }
}
