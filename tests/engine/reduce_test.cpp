// SPDX-License-Identifier: Apache-2.0
// Reductions over canonical-text fixtures: ACL entries, delegation chains,
// SDSI names, k-of-n subjects, validity and every error the reduction raises.
#include <algorithm>
#include <vector>

#include "engine/digest.h"
#include "engine/principal.h"
#include "engine_fixture.h"
#include "platform/memory.h"

namespace vesk2::engine::tests {
namespace {

// Runs the reduction on S-expression texts and compares the ACL it returns, as printed text, with
// an expected one. Table-driven tests hand rows to the fixture's checker, which parses the inputs,
// reduces them for the key P and puts the expected text in canonical form before comparing. A
// result of "(acl)" with code 0 means that nothing was granted, which is distinct from an error
// code with no output at all. Later tests call the reduction more directly, to cover malformed
// input, hashed keys, very long chains and failing allocations.
struct ReduceCase {
    const char* name;
    const char* acl;       // null: no ACL
    const char* certs;     // null: none
    const char* tag;       // null: no requested tag
    const char* validity;  // null: none
    std::int32_t rc;
    const char* result;  // expected result ACL when rc is 0
};

// The key that Run asks about unless told otherwise. Most expected results name it as the subject,
// and the hash test digests its canonical text, so changing it means changing the tables too.
constexpr const char* kP = "(public-key P)";

class ReduceTest : public EngineTest {
  protected:
    // Parses each text that is given and passes null for the rest, so that a null argument here
    // reaches Reduce as an absent input rather than an empty list. The result is returned as text,
    // which lets callers compare it after the node tree is gone.
    std::int32_t Run(const char* acl, const char* certs, const char* tag, const char* validity,
                     std::string* result, const char* key = kP) {
        // Starts as null so that a reduction which fails without setting it still leaves a defined
        // value to print and release.
        SpkiNode* out = nullptr;
        std::int32_t rc =
            Reduce(&context_, acl ? Parse(acl) : nullptr, certs ? Parse(certs) : nullptr,
                   key ? Parse(key) : nullptr, tag ? Parse(tag) : nullptr,
                   validity ? Parse(validity) : nullptr, &out);
        *result = Print(out);
        // Printing has to come first, because the tree may not be read once it is released; the
        // string keeps the text.
        Release(&context_, out);
        return rc;
    }
    // Compares the return code first and adds the row's name to each failure, since all rows of a
    // table share the same assertion lines.
    void Check(const ReduceCase& c) {
        std::string result;
        std::int32_t rc = Run(c.acl, c.certs, c.tag, c.validity, &result);
        EXPECT_EQ(c.rc, rc) << c.name;
        if (c.rc == 0) {
            // The expected text goes through Canon because the tables are written with readable
            // spacing, while Print gives the engine's own form.
            EXPECT_EQ(Canon(c.result), result) << c.name;
        } else {
            // A failed reduction must leave no partial ACL behind, so the printed output has to be
            // empty and not "(acl)".
            EXPECT_EQ("", result) << c.name;
        }
    }
};

TEST_F(ReduceTest, AclEntriesAndDelegation) {
    // A tag with more elements is narrower: a request for (read) against a grant of (read a) gives
    // (read a), and so does the reverse. When neither the entry nor the caller has a tag, the
    // result carries an empty list in its place. The nested ACL row shows the output order, with
    // the inner entry first. In the cycle that leads to the key, K1 and K2 delegate to each other
    // and P back to K1, yet exactly one entry is expected, so going round the loop must neither
    // hang nor repeat the grant.
    const ReduceCase cases[] = {
        {"entry wider than the request", "(acl (entry (subject (public-key P)) (tag (*))))",
         nullptr, "(tag (read a))", nullptr, 0,
         "(acl (entry (subject (public-key P)) (tag (read a))))"},
        {"entry for another key", "(acl (entry (subject (public-key K1)) (tag (*))))", "(sequence)",
         "(tag (read))", nullptr, 0, "(acl)"},
        {"disjoint tag", "(acl (entry (subject (public-key P)) (tag (write))))", nullptr,
         "(tag (read))", nullptr, 0, "(acl)"},
        {"narrower grant", "(acl (entry (subject (public-key P)) (tag (read a))))", nullptr,
         "(tag (read))", nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read a))))"},
        {"no tag takes the request", "(acl (entry (subject (public-key P))))", nullptr,
         "(tag (read))", nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read))))"},
        {"no tag at all", "(acl (entry (subject (public-key P))))", nullptr, nullptr, nullptr, 0,
         "(acl (entry (subject (public-key P)) ()))"},
        {"propagate is written",
         "(acl (entry (subject (public-key P)) (propagate) (tag (*)) (comment x)))", nullptr,
         "(tag (read))", nullptr, 0,
         "(acl (entry (subject (public-key P)) (propagate) (tag (read))))"},
        {"most recent entry first",
         "(acl (entry (subject (public-key P)) (tag (read))) (acl (entry (subject (public-key P)) "
         "(tag (*)))))",
         nullptr, nullptr, nullptr, 0,
         "(acl (entry (subject (public-key P)) (tag (*))) (entry (subject (public-key P)) (tag "
         "(read))))"},
        {"delegation", "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key P)) (tag (read))) "
         "(signature x))",
         "(tag (read))", nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read))))"},
        {"tags intersect along the chain",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (file (* set a b)))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key P)) (tag (file (* set b "
         "c)))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (tag (file b))))"},
        {"delegation without propagate", "(acl (entry (subject (public-key K1)) (tag (*))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key P)) (tag (read))))",
         "(tag (read))", nullptr, 0, "(acl)"},
        {"certificate from another issuer",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K9)) (subject (public-key P)) (tag (read))))",
         "(tag (read))", nullptr, 0, "(acl)"},
        {"chain in order", "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key K2)) (propagate) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key K3)) (propagate) (tag (read)))"
         " (cert (issuer (public-key K3)) (subject (public-key P)) (tag (*))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read))))"},
        {"chain in reverse", "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K3)) (subject (public-key P)) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key K3)) (propagate) (tag (read)))"
         " (cert (issuer (public-key K1)) (subject (public-key K2)) (propagate) (tag (*))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read))))"},
        {"chain broken by a missing propagate",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key K2)) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key P)) (tag (*))))",
         nullptr, nullptr, 0, "(acl)"},
        {"delegation cycle without the key",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key K2)) (propagate) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key K1)) (propagate) (tag (*))))",
         nullptr, nullptr, 0, "(acl)"},
        {"delegation cycle leading to the key",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key K2)) (propagate) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key K1)) (propagate) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key P)) (propagate) (tag (*)))"
         " (cert (issuer (public-key P)) (subject (public-key K1)) (propagate) (tag (*))))",
         "(tag (read))", nullptr, 0,
         "(acl (entry (subject (public-key P)) (propagate) (tag (read))))"},
    };
    // The rows run in turn on the fixture's one context, so a reduction that left state behind
    // could change the outcome of a later row.
    for (const ReduceCase& c : cases) Check(c);
}

TEST_F(ReduceTest, ValidityWindows) {
    // The caller's own validity, passed beside the credentials and intersected with theirs. Rows
    // that pass null instead show what the credentials give by themselves.
    const char* window = "(valid (not-before 2024-06-01) (not-after 2024-07-01))";
    // Both bounds are inclusive: an entry ending on 2024-06-01 meets a window starting that day
    // and leaves a validity of one instant. In the chain row the ACL ends on 06-20 and the
    // certificate starts on 06-10, so the June window shrinks to 06-10 through 06-20. Dates that
    // do not overlap yield no entry, even without a caller's window. A bare not-before or
    // not-after in the input comes back wrapped in a valid list.
    const ReduceCase cases[] = {
        {"expired before the window",
         "(acl (entry (subject (public-key P)) (tag (*)) (not-after 2024-01-01)))", nullptr,
         nullptr, window, 0, "(acl)"},
        {"touching the window in one instant",
         "(acl (entry (subject (public-key P)) (tag (*)) (not-after 2024-06-01)))", nullptr,
         nullptr, window, 0,
         "(acl (entry (subject (public-key P)) (tag (*)) (valid (not-before 2024-06-01) (not-after "
         "2024-06-01))))"},
        {"window of the credential alone",
         "(acl (entry (subject (public-key P)) (tag (*)) (valid (not-before 2020-01-01))))",
         nullptr, nullptr, nullptr, 0,
         "(acl (entry (subject (public-key P)) (tag (*)) (valid (not-before 2020-01-01))))"},
        {"not-after alone",
         "(acl (entry (subject (public-key P)) (tag (*)) (not-after 2030-01-01)))", nullptr,
         nullptr, nullptr, 0,
         "(acl (entry (subject (public-key P)) (tag (*)) (valid (not-after 2030-01-01))))"},
        {"windows intersect along a chain",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (*)) (not-after 2024-06-20)))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key P)) (tag (*)) (not-before "
         "2024-06-10)))",
         nullptr, window, 0,
         "(acl (entry (subject (public-key P)) (tag (*)) (valid (not-before 2024-06-10) (not-after "
         "2024-06-20))))"},
        {"disjoint windows along a chain do not combine",
         "(acl (entry (subject (public-key K1)) (propagate) (tag (*)) (not-after 2024-01-01)))",
         "(sequence (cert (issuer (public-key K1)) (subject (public-key P)) (tag (*)) (not-before "
         "2024-02-01)))",
         nullptr, nullptr, 0, "(acl)"},
        {"caller's instant", "(acl (entry (subject (public-key P)) (tag (*))))", nullptr, nullptr,
         "(valid 2024-06-15)", 0,
         "(acl (entry (subject (public-key P)) (tag (*)) (valid (not-before 2024-06-15) (not-after "
         "2024-06-15))))"},
    };
    for (const ReduceCase& c : cases) Check(c);
}

TEST_F(ReduceTest, Names) {
    // K0 may delegate everything, so whether P is reached depends only on how the certificates of
    // a row resolve their names.
    const char* acl = "(acl (entry (subject (public-key K0)) (propagate) (tag (*))))";
    // The certificates that define names carry no tag, so the (*) here comes from the ACL entry
    // and the delegating certificate. No propagate is expected, because the delegating
    // certificates do not grant it.
    const char* expected = "(acl (entry (subject (public-key P)) (tag (*))))";
    // A name matches only when both its key and its identifier agree, hence the rows with foe and
    // with K2. Longer names resolve one step at a time: K1's "friend x" becomes K2's "x" once K1
    // defines friend as K2, and that in turn is P. A relative name is read under the certificate's
    // issuer, so (name friend) issued by K0 means K0's friend. Names that define each other must
    // still end, with a grant if one of them also leads to P and with an empty ACL otherwise.
    const ReduceCase cases[] = {
        {"definition after use", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (name (public-key K1) friend)) (tag "
         "(*)))"
         " (cert (issuer (name (public-key K1) friend)) (subject (public-key P))))",
         nullptr, nullptr, 0, expected},
        {"definition before use", acl,
         "(sequence (cert (issuer (name (public-key K1) friend)) (subject (public-key P)))"
         " (cert (issuer (public-key K0)) (subject (name (public-key K1) friend)) (tag (*))))",
         nullptr, nullptr, 0, expected},
        {"definition of another name", acl,
         "(sequence (cert (issuer (name (public-key K1) foe)) (subject (public-key P)))"
         " (cert (issuer (public-key K0)) (subject (name (public-key K1) friend)) (tag (*))))",
         nullptr, nullptr, 0, "(acl)"},
        {"definition by another key", acl,
         "(sequence (cert (issuer (name (public-key K2) friend)) (subject (public-key P)))"
         " (cert (issuer (public-key K0)) (subject (name (public-key K1) friend)) (tag (*))))",
         nullptr, nullptr, 0, "(acl)"},
        {"multi-step name", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (name (public-key K1) friend x)) (tag "
         "(*)))"
         " (cert (issuer (name (public-key K2) x)) (subject (public-key P)))"
         " (cert (issuer (name (public-key K1) friend)) (subject (public-key K2))))",
         nullptr, nullptr, 0, expected},
        {"multi-step name missing a step", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (name (public-key K1) friend x)) (tag "
         "(*)))"
         " (cert (issuer (name (public-key K1) friend)) (subject (public-key K2))))",
         nullptr, nullptr, 0, "(acl)"},
        {"relative name", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (name friend)) (tag (*)))"
         " (cert (issuer (name (public-key K0) friend)) (subject (public-key P))))",
         nullptr, nullptr, 0, expected},
        {"name in an ACL entry", "(acl (entry (subject (name (public-key K1) friend)) (tag (*))))",
         "(sequence (cert (issuer (name (public-key K1) friend)) (subject (public-key P))))",
         nullptr, nullptr, 0, expected},
        {"name defined by a name", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (name (public-key K1) a)) (tag (*)))"
         " (cert (issuer (name (public-key K1) a)) (subject (name (public-key K2) b)))"
         " (cert (issuer (name (public-key K2) b)) (subject (name (public-key K1) a)))"
         " (cert (issuer (name (public-key K2) b)) (subject (public-key P))))",
         nullptr, nullptr, 0, expected},
        {"name cycle without a principal", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (name (public-key K1) a)) (tag (*)))"
         " (cert (issuer (name (public-key K1) a)) (subject (name (public-key K2) b)))"
         " (cert (issuer (name (public-key K2) b)) (subject (name (public-key K1) a))))",
         nullptr, nullptr, 0, "(acl)"},
    };
    for (const ReduceCase& c : cases) Check(c);
}

TEST_F(ReduceTest, Thresholds) {
    const char* acl = "(acl (entry (subject (public-key K0)) (propagate) (tag (*))))";
    // The two octet strings are k and n, so any two of K1, K2 and K3 must lead to the requesting
    // key before K0's grant takes effect.
    const char* twoOfThree =
        "(cert (issuer (public-key K0)) (subject (k-of-n #02 #03 (public-key K1) (public-key K2) "
        "(public-key K3))) (propagate) (tag (*)))";
    // Joins up to three certificate texts into one sequence. Omitted ones leave only extra blanks,
    // which parsing ignores, and a caller needing a fourth certificate concatenates two into one
    // argument.
    auto certs = [](std::string a, std::string b = "", std::string c = "") {
        return "(sequence " + a + " " + b + " " + c + ")";
    };
    // This slot allows read and write while K3's allows read and list. A satisfied threshold
    // grants the intersection of its slots' tags, so only read survives.
    std::string k1 =
        "(cert (issuer (public-key K1)) (subject (public-key P)) (tag (* set (read) (write))))";
    std::string k3 =
        "(cert (issuer (public-key K3)) (subject (public-key P)) (tag (* set (read) (list))))";
    std::string both = certs(twoOfThree, k1, k3);
    // Here the slot certificates come before the one that creates the threshold, so they have to
    // be kept until it arrives and must then give the same result.
    std::string bothFirst = certs(k3, k1, twoOfThree);
    std::string one = certs(twoOfThree, k1);
    // K1 grants read or write and K3 only list. Two slots are reached, but their tags share
    // nothing, so the count alone must not produce an entry.
    std::string disjoint = certs(
        twoOfThree, k1, "(cert (issuer (public-key K3)) (subject (public-key P)) (tag (list)))");
    const char* granted = "(acl (entry (subject (public-key P)) (tag (read))))";
    // Builds the certificate by which slot i delegates to P with a given tag and without
    // propagate.
    auto slot = [](int i, const char* tag) {
        return "(cert (issuer (public-key K" + std::to_string(i) +
               ")) (subject (public-key P)) (tag " + tag + "))";
    };
    // Each pair of the three slots gives its own tag: b for 1 and 2, a for 1
    // and 3, c for 2 and 3; the pairs are made as their second slot arrives.
    std::string threePairs =
        certs(twoOfThree + slot(1, "(* set a b)"), slot(2, "(* set b c)"), slot(3, "(* set a c)"));
    // With the newest entry first, the three pairs come out as c, a, b: slot 2 completes the pair
    // giving b, then slot 3 completes those giving a and c. The requesting key can fill a slot
    // itself without any certificate, as the one-of-two row shows. In the nested case K9 is never
    // reached, so the outer threshold rests on the inner one, which needs both P itself and K8;
    // K8's certificate limits the result to read, and without that certificate the ACL is empty.
    const ReduceCase cases[] = {
        {"two of three reached", acl, both.c_str(), nullptr, nullptr, 0, granted},
        {"slots arriving before the threshold", acl, bothFirst.c_str(), nullptr, nullptr, 0,
         granted},
        {"every pair of three", acl, threePairs.c_str(), nullptr, nullptr, 0,
         "(acl (entry (subject (public-key P)) (tag c)) (entry (subject (public-key P)) (tag a))"
         " (entry (subject (public-key P)) (tag b)))"},
        {"one of three reached", acl, one.c_str(), nullptr, nullptr, 0, "(acl)"},
        {"slot tags that do not intersect", acl, disjoint.c_str(), nullptr, nullptr, 0, "(acl)"},
        {"one of two satisfied by the key itself", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (k-of-n #01 #02 (public-key P) "
         "(public-key K9))) (tag (*))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (tag (*))))"},
        {"threshold subject in an ACL entry",
         "(acl (entry (subject (k-of-n #02 #02 (public-key P) (public-key K5))) (propagate) (tag "
         "(*))))",
         "(sequence (cert (issuer (public-key K5)) (subject (public-key P)) (tag (read))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read))))"},
        {"threshold subject in an ACL entry, one slot short",
         "(acl (entry (subject (k-of-n #02 #02 (public-key P) (public-key K5))) (propagate) (tag "
         "(*))))",
         nullptr, nullptr, nullptr, 0, "(acl)"},
        {"threshold slots in a delegation cycle", acl,
         "(sequence (cert (issuer (public-key K0)) (subject (k-of-n #02 #02 (public-key K1) "
         "(public-key K2))) (propagate) (tag (*)))"
         " (cert (issuer (public-key K1)) (subject (public-key K2)) (propagate) (tag (*)))"
         " (cert (issuer (public-key K2)) (subject (public-key K1)) (propagate) (tag (*)))"
         " (cert (issuer (public-key K1)) (subject (public-key P)) (propagate) (tag (*)))"
         " (cert (issuer (public-key P)) (subject (public-key K1)) (propagate) (tag (*))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (propagate) (tag (*))))"},
        {"k-of-n nested in a k-of-n",
         "(acl (entry (subject (k-of-n #01 #02 (public-key K9) (k-of-n #02 #02 (public-key P) "
         "(public-key K8)))) (propagate) (tag (*))))",
         "(sequence (cert (issuer (public-key K8)) (subject (public-key P)) (tag (read))))",
         nullptr, nullptr, 0, "(acl (entry (subject (public-key P)) (tag (read))))"},
        {"nested k-of-n not satisfied",
         "(acl (entry (subject (k-of-n #01 #02 (public-key K9) (k-of-n #02 #02 (public-key P) "
         "(public-key K8)))) (propagate) (tag (*))))",
         nullptr, nullptr, nullptr, 0, "(acl)"},
    };
    for (const ReduceCase& c : cases) Check(c);
}

TEST_F(ReduceTest, ThresholdWithTooManyCombinationsEnds) {
    // Twenty of forty subjects, all the key: far more combinations than the
    // engine tries in one reduction.
    std::string subjects;
    // The number of subjects must equal the declared n, or the reduction would stop with a syntax
    // error and never get to the combinations.
    for (int i = 0; i < 40; ++i) subjects += " (public-key P)";
    // The counts are hexadecimal: #14 is 20 and #28 is 40. Choosing 20 of 40 gives about 138
    // billion combinations, so the test finishes only if the engine gives up with the threshold
    // error.
    std::string acl = "(acl (entry (subject (k-of-n #14 #28" + subjects + ")) (tag (*))))";
    std::string result;
    EXPECT_EQ(SPKI_ERR_THRESHOLD, Run(acl.c_str(), nullptr, nullptr, nullptr, &result));
}

TEST_F(ReduceTest, Errors) {
    // A valid entry that by itself would grant P everything. Paired with a malformed certificate,
    // it shows that the error wins over a grant that does not need that certificate.
    const char* p = "(acl (entry (subject (public-key P)) (tag (*))))";
    // 64 hex digits make 32 bytes, while a SHA-1 digest has 20, so the algorithm is known and only
    // the length is wrong.
    std::string sha1Of32 = "(subject (hash sha1 #" + std::string(64, '0') + "))";
    // 32 hex digits make 16 bytes, the correct length for MD5, so the error expected for this row
    // can only concern the algorithm.
    std::string md5 = "(subject (hash md5 #" + std::string(32, '0') + "))";
    // Supplies a valid issuer ahead of the fields under test, so that the error comes from those
    // fields. Rows that test the issuer or the order of the fields write out the whole
    // certificate.
    auto cert = [](const std::string& fields) {
        return "(sequence (cert (issuer (public-key K1)) " + fields + "))";
    };
    auto entry = [](const std::string& fields) { return "(acl (entry " + fields + "))"; };
    // Holds strings instead of pointers because many rows are built at run time and must own their
    // text. An empty certs text stands for no certificates.
    struct ErrorCase {
        std::string acl;
        std::string certs;
        std::int32_t rc;
    } cases[] = {
        {entry("(issuer (public-key K1)) (subject (public-key P))"), "", SPKI_ERR_ACL_HAS_ISSUER},
        {p, "(sequence (cert (subject (public-key P)) (tag (*))))", SPKI_ERR_NEEDS_ISSUER},
        {p,
         "(sequence (cert (issuer (name (public-key K1) n)) (subject (public-key P)) (tag (*))))",
         SPKI_ERR_NAME_WITH_TAG},
        {p, cert("(subject (public-key P)) (tag (*)) (tag (*))"), SPKI_ERR_TAG_TWICE},
        {p, cert("(subject (public-key P)) (propagate) (propagate)"), SPKI_ERR_PROPAGATE_TWICE},
        {p, cert("(subject (public-key P)) (not-before a) (valid (not-before b))"),
         SPKI_ERR_NOT_BEFORE_TWICE},
        {p, cert("(subject (public-key P)) (not-after a) (not-after b)"), SPKI_ERR_NOT_AFTER_TWICE},
        {p, "(sequence (cert (issuer abc) (subject (public-key P))))", SPKI_ERR_ISSUER_SYNTAX},
        {p, "(sequence (cert (issuer (name (public-key K1))) (subject (public-key P))))",
         SPKI_ERR_ISSUER_SYNTAX},
        {p, "(sequence (cert (issuer (key K1)) (subject (public-key P))))", SPKI_ERR_ISSUER_SYNTAX},
        {p, cert("(subject abc)"), SPKI_ERR_SUBJECT_SYNTAX},
        {p, cert("(subject (key P))"), SPKI_ERR_SUBJECT_SYNTAX},
        {p, cert("(subject (name (public-key K2)))"), SPKI_ERR_SUBJECT_SYNTAX},
        {p, "(sequence (cert (subject (name friend)) (issuer (public-key K1))))",
         SPKI_ERR_SUBJECT_SYNTAX},
        {p, cert("(subject (name (key K2) friend))"), SPKI_ERR_KEY_OR_HASH},
        {p, cert(md5), SPKI_ERR_UNKNOWN_HASH},
        {p, cert("(subject (hash whirl #00))"), SPKI_ERR_UNKNOWN_HASH},
        {p, cert("(subject (hash sha1 (x)))"), SPKI_ERR_HASH_FORMAT},
        {p, cert(sha1Of32), SPKI_ERR_HASH_LENGTH},
        {p, cert("(subject (k-of-n #00 #02 (public-key P) (public-key K2)))"),
         SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #03 #02 (public-key P) (public-key K2)))"),
         SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #01 #00000002 (public-key P) (public-key K2)))"),
         SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #01 #02 (public-key P) (public-key K2) (public-key K3)))"),
         SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #01 #03 (public-key P) (public-key K2)))"),
         SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #01 #02 (public-key P) K2))"), SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #01))"), SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n [h]#01 #01 (public-key P)))"), SPKI_ERR_KOFN_SYNTAX},
        {p, cert("(subject (k-of-n #01 #01 (name friend)))"), SPKI_ERR_SUBJECT_SYNTAX},
        {p,
         "(sequence (cert (issuer (public-key K1)) (subject (name (public-key K2) friend (x))))"
         " (cert (issuer (name (public-key K2) friend)) (subject (public-key K3))))",
         SPKI_ERR_NAME_SYNTAX},
    };
    for (const ErrorCase& c : cases) {
        std::string result;
        // The request is (*), which excludes nothing, so a mismatch with the requested tag cannot
        // hide the error being tested.
        EXPECT_EQ(c.rc, Run(c.acl.c_str(), c.certs.empty() ? nullptr : c.certs.c_str(), "(tag (*))",
                            nullptr, &result))
            << c.acl << " " << c.certs;
        EXPECT_EQ("", result);
    }
    std::string result;
    // A missing ACL is an error of its own, unlike an ACL that is present but grants nothing.
    EXPECT_EQ(SPKI_ERR_NO_ACL, Run(nullptr, "(sequence)", nullptr, nullptr, &result));
    // Calls Reduce directly because Run always supplies an output pointer; here both the key and
    // the output pointer are null.
    EXPECT_EQ(SPKI_ERR_NULL_PARAM,
              Reduce(&context_, Parse(p), nullptr, nullptr, nullptr, nullptr, nullptr));
    SpkiPrincipal* principal = nullptr;
    // An ACL is neither a key nor a hash. The two functions report this differently: one accepts
    // only a hash, the other either form.
    EXPECT_EQ(SPKI_ERR_NOT_HASH, HashPrincipal(&context_, Parse(p), &principal));
    EXPECT_EQ(SPKI_ERR_KEY_OR_HASH, ResolvePrincipal(&context_, Parse(p), &principal));
}

// An ACL entry may name its subject by digest. The test computes the digest itself, expects the
// entry to apply to P with the key written out in the result, and then expects the same entry to
// give nothing to a different key.
TEST_F(ReduceTest, HashOfAKeyIsThatKey) {
    // The SHA-256 of the key's canonical text names the same principal.
    std::string key = Canon(kP);
    ScopedHash hash(0);
    std::uint8_t digest[32];
    ASSERT_EQ(0u, HashOpen(hash.get(), kHashSha256, 0));
    ASSERT_EQ(
        0u, HashFeed(hash.get(), reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), 0));
    ASSERT_EQ(0u, HashFinish(hash.get(), digest, 0));
    std::string hex = "#";
    for (std::uint8_t b : digest) {
        char text[3];
        // Two digits per byte with a leading zero: 0x0a must become "0a", since a lone "a" would
        // shorten the text and shift all digits after it. The third element of the buffer holds
        // the terminator.
        std::snprintf(text, sizeof(text), "%02x", b);
        hex += text;
    }
    std::string acl = "(acl (entry (subject (hash sha256 " + hex + ")) (tag (*))))";
    std::string result;
    ASSERT_EQ(0, Run(acl.c_str(), nullptr, nullptr, nullptr, &result));
    EXPECT_EQ(Canon("(acl (entry (subject (public-key P)) (tag (*))))"), result);
    // Another key is not authorized by it.
    ASSERT_EQ(0, Run(acl.c_str(), nullptr, nullptr, nullptr, &result, "(public-key Q)"));
    EXPECT_EQ(Canon("(acl)"), result);
}

// Builds a sequence in which K1 delegates to K2, K2 to K3 and so on until the last key delegates
// to P. For length 2 that is K1 to K2 with propagate, then K2 to P without it. The final link
// leaves propagate out, so the reduced entry has none either.
std::string Chain(int length, bool reversed) {
    std::vector<std::string> certs;
    for (int i = 1; i <= length; ++i) {
        std::string subject = i == length ? "P" : "K" + std::to_string(i + 1);
        certs.push_back("(cert (issuer (public-key K" + std::to_string(i) +
                        ")) (subject (public-key " + subject + "))" +
                        (i == length ? "" : " (propagate)") + " (tag (read)))");
    }
    // Reversing puts K1's certificate last, so none of the earlier ones can be connected to the
    // ACL entry when it is read.
    if (reversed) std::reverse(certs.begin(), certs.end());
    std::string text = "(sequence";
    for (const std::string& c : certs) text += " " + c;
    return text + ")";
}

TEST_F(ReduceTest, LongChainsInEitherOrder) {
    const char* acl = "(acl (entry (subject (public-key K1)) (propagate) (tag (*))))";
    for (bool reversed : {false, true}) {
        // With 1000 links, reversed order means 999 certificates are waiting when the one issued
        // by K1 arrives, and that one must then release the whole chain. Both orders have to give
        // the same single entry.
        std::string certs = Chain(1000, reversed);
        std::string result;
        ASSERT_EQ(0, Run(acl, certs.c_str(), "(tag (read))", nullptr, &result));
        EXPECT_EQ(Canon("(acl (entry (subject (public-key P)) (tag (read))))"), result) << reversed;
    }
}

// Repeats one reduction with a growing allocation budget until it succeeds, so that failure
// strikes at successive points. Each failed round must report lack of memory, and the first round
// that completes must give the same ACL as an undisturbed run.
TEST_F(ReduceTest, RunsOutOfMemoryCleanly) {
    const char* acl = "(acl (entry (subject (public-key K0)) (propagate) (tag (*))))";
    // One input that passes through a threshold, a defined name, an ordinary delegation and the
    // intersection of a set tag with a range tag, so the failing allocation can fall in any of
    // these.
    const char* certs =
        "(sequence (cert (issuer (public-key K0)) (subject (k-of-n #02 #02 (public-key K1) (name "
        "(public-key K2) f))) (propagate) (tag (*)))"
        " (cert (issuer (name (public-key K2) f)) (subject (public-key K3)))"
        " (cert (issuer (public-key K3)) (subject (public-key P)) (tag (* set a b)))"
        " (cert (issuer (public-key K1)) (subject (public-key P)) (tag (* range alpha (ge a)))))";
    std::string expected;
    ASSERT_EQ(0, Run(acl, certs, nullptr, nullptr, &expected));
    // Guards the comparison below: if the undisturbed run granted nothing, a reduction that lost
    // its entries would still match.
    ASSERT_NE(Canon("(acl)"), expected);
    // Parsed before any limit is set, so the budget is spent on the reduction and not on reading
    // the text. All rounds share these trees, so Reduce must leave them unchanged even when it
    // fails midway.
    SpkiNode* nodes[2] = {Parse(acl), Parse(certs)};
    SpkiNode* key = Parse(kP);
    bool completed = false;
    int failures = 0;
    // The bound keeps the loop finite if no budget suffices. An input that needs more allocations
    // than this would fail the completion check and call for a higher bound.
    for (int budget = 0; budget < 200 && !completed; ++budget) {
        // A new context for each round keeps whatever a failed reduction left in the previous one
        // from affecting the next.
        SpkiContext context;
        ASSERT_EQ(0, CreateContext(&context));
        // Set only after the context exists, because its creation is asserted to succeed and is
        // not what is being tested.
        vesk2::platform::MemFailAfter(budget);
        SpkiNode* out = nullptr;
        std::int32_t rc = Reduce(&context, nodes[0], nodes[1], key, nullptr, nullptr, &out);
        // Lifted before the result is examined, so that printing, the assertions and the
        // destruction of the context can allocate normally.
        vesk2::platform::MemFailNever();
        if (rc == 0) {
            EXPECT_EQ(expected, Print(out));
            completed = true;
        } else {
            EXPECT_EQ(SPKI_ERR_NO_MEM, rc) << budget;
            ++failures;
        }
        DestroyContext(&context);
    }
    EXPECT_TRUE(completed);
    // Without this, the test would also pass if the limit had no effect and the very first round
    // succeeded.
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace vesk2::engine::tests
