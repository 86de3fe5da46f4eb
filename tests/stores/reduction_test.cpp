// SPDX-License-Identifier: Apache-2.0
// The reduction entry point: a chain of two certificates and one ACL entry
// reduced for a key and a requested tag, and the tag comparison after it.
#include "stores/reduction.h"

#include <string>
#include <vector>

#include "engine/errors.h"
#include "log_watch.h"
#include "sexp/s_expression.h"
#include "stores/acl_entry.h"
#include "trust_fixture.h"

namespace storetest {
namespace {

using vesk2::platform::Result;
using vesk2::sexp::SExpression;
using vesk2::stores::CheckAuthorization;

// The three refusals differ by how far a request gets. For the request "(install app)", an ACL tag
// "(install app extra)" ends in NOT_GRANTED because the reduced tag is too narrow, while "(write)"
// ends in NOT_AUTHORIZED because no entry is left. INVALID_PARAM answers a null argument.
constexpr Result kGranted = vesk2::platform::kOk;
constexpr Result kNotGranted = Result::Library(VESK2_ERR_NOT_GRANTED);
constexpr Result kNotAuthorized = Result::Library(VESK2_ERR_NOT_AUTHORIZED);
constexpr Result kInvalidParam = Result::Library(VESK2_ERR_INVALID_PARAM);

// Tests keep only the log lines that start with this text, so messages from other functions cannot
// disturb the comparison. The closing ": " belongs to it.
const std::string kReductA = "KvVesk2::Verify::ReductA: ";

// (sequence cert...) as the reduction takes it.
Ref<SExpression> Certificates(const std::vector<Sexp>& certs) {
    return ToList(vesk2::producer::Named("sequence", certs));
}

// Fixes everything but two tags, so that a case varies only what the ACL grants and what is asked
// for.
class ReductionTest : public StoreTest {
  protected:
    // The ACL trusts Root with `aclTag`; Root delegates to Middle and Middle
    // to Leaf, both with every tag.
    Result Reduce(std::string_view aclTag, std::string_view requested) {
        // Starts from an empty ACL folder, so that the entry written next is the only one that can
        // grant and the cases of one test do not add up.
        fs::remove_all(AclFolder());
        TrustKey("root.acl", RootKey(), Tag(aclTag), true);
        Ref<SExpression> acl = ImportAcl();
        // The extra `true` stands on the ACL entry for Root and on the certificate for Middle, the
        // two keys that pass the right on. Leaf ends the chain and goes without it.
        Ref<SExpression> chain =
            Certificates({CertOf(RootKey(), MiddleKey().Public(), Tag("(*)"), true),
                          CertOf(MiddleKey(), LeafKey().Public(), Tag("(*)"))});
        Ref<SExpression> key = ToList(LeafKey().Public());
        Ref<SExpression> tag = ToList(Tag(requested));
        return CheckAuthorization(nullptr, acl.Get(), chain.Get(), key.Get(), tag.Get(), nullptr);
    }
};

// The certificates carry "(*)" and so narrow nothing, which leaves the ACL tag to decide. A tag
// covers another that begins with the same items and adds more: "(install)" covers "(install
// app)", but "(install app extra)" does not.
TEST_F(ReductionTest, GrantedTagAgainstTheRequest) {
    struct Case {
        const char* what;
        const char* aclTag;
        Result result;
        std::vector<std::string> log;
    } cases[] = {
        {"wider", "(install)", kGranted, {kReductA + "Reduction is OK."}},
        {"equal", "(install app)", kGranted, {kReductA + "Reduction is OK."}},
        {"narrower",
         "(install app extra)",
         kNotGranted,
         {kReductA + "Reduction is OK.",
          kReductA + "Comparition result tag and the requested tag failed: 0"}},
        {"disjoint",
         "(write)",
         kNotAuthorized,
         {kReductA + "Reduction is OK.", kReductA + "Resulting acl is empty"}},
    };
    for (const Case& c : cases) {
        // Made anew before each call, so that its texts come from this case alone.
        LogWatch log;
        EXPECT_EQ(Reduce(c.aclTag, "(install app)"), c.result) << c.what;
        std::vector<std::string> lines;
        for (const std::string& line : log.Texts()) {
            // With a start position of 0, rfind can match only at the beginning of the line, which
            // makes this a prefix test.
            if (line.rfind(kReductA, 0) == 0) lines.push_back(line);
        }
        EXPECT_EQ(lines, c.log) << c.what;
    }
}

// A set is granted only when each of its elements is. "(* set read)" meets the request in read but
// lacks write, so the result is NOT_GRANTED rather than NOT_AUTHORIZED.
TEST_F(ReductionTest, SetValuedRequestGrantedByTheSameSet) {
    EXPECT_EQ(Reduce("(* set read write)", "(* set read write)"), kGranted);
    EXPECT_EQ(Reduce("(* set read)", "(* set read write)"), kNotGranted);
}

// The steps build on one another through the ACL folder: first an entry for a foreign key, then
// one for Leaf beside it, then the foreign key alone with an expired certificate to Leaf.
TEST_F(ReductionTest, MissingInputsAndUnreachedKeys) {
    TrustKey("root.acl", OtherKey(), Tag("(install)"));
    Ref<SExpression> acl = ImportAcl();
    Ref<SExpression> none = Certificates({});
    Ref<SExpression> key = ToList(LeafKey().Public());
    Ref<SExpression> tag = ToList(Tag("(install)"));
    EXPECT_EQ(CheckAuthorization(nullptr, nullptr, none.Get(), key.Get(), tag.Get(), nullptr),
              kInvalidParam);
    EXPECT_EQ(CheckAuthorization(nullptr, acl.Get(), nullptr, key.Get(), tag.Get(), nullptr),
              kInvalidParam);
    EXPECT_EQ(CheckAuthorization(nullptr, acl.Get(), none.Get(), nullptr, tag.Get(), nullptr),
              kInvalidParam);
    // An entry for another key and no certificates.
    EXPECT_EQ(CheckAuthorization(nullptr, acl.Get(), none.Get(), key.Get(), tag.Get(), nullptr),
              kNotAuthorized);
    // The key itself in the ACL, within and outside a validity window.
    TrustKey("leaf.acl", LeafKey(), Tag("(install)"));
    // `acl` still holds the list read before the new file was written, so it has to be imported
    // again after a change to the folder.
    acl = ImportAcl();
    EXPECT_EQ(CheckAuthorization(nullptr, acl.Get(), none.Get(), key.Get(), tag.Get(), nullptr),
              kGranted);
    vesk2::producer::CertSpec old;
    old.issuer = OtherKey().Public();
    old.subject = LeafKey().Public();
    old.tag = Tag("(install)");
    old.validity = vesk2::producer::Validity{"2000-01-01_00:00:00", "2001-01-01_00:00:00"};
    // Drops the direct entry for Leaf. If it stayed, it would grant by itself and the
    // certificate's dates would not matter.
    fs::remove_all(AclFolder());
    TrustKey("root.acl", OtherKey(), Tag("(install)"), true);
    acl = ImportAcl();
    Ref<SExpression> expired = Certificates({vesk2::producer::MakeCert(old)});
    // The window from yesterday to tomorrow lies wholly outside the certificate's year 2000, so
    // the only path to Leaf is cut.
    Ref<SExpression> today = ToList(vesk2::producer::ValiditySexp({Day(-1), Day(1)}));
    EXPECT_EQ(
        CheckAuthorization(nullptr, acl.Get(), expired.Get(), key.Get(), tag.Get(), today.Get()),
        kNotAuthorized);
    // The same ACL and certificate grant once the window begins on 2000-06-01, inside the
    // certificate's dates, even though this window has no end.
    Ref<SExpression> then = ToList(vesk2::producer::ValiditySexp({"2000-06-01_00:00:00", {}}));
    EXPECT_EQ(
        CheckAuthorization(nullptr, acl.Get(), expired.Get(), key.Get(), tag.Get(), then.Get()),
        kGranted);
}

// The granted tag must cover the requested one, not the reverse: "(install)" grants "(install
// app)", but "(install app)" does not grant "(install)". Sets that share only a part, and a
// missing tag on either side, give false.
TEST(TagGrantedTest, Table) {
    struct Case {
        const char* requested;  // null: none
        const char* granted;
        bool result;
    } cases[] = {
        {"(install)", "(install)", true},
        {"(install app)", "(install)", true},
        {"(install)", "(install app)", false},
        {"(install)", "(*)", true},
        {"(* set a b)", "(* set a b)", true},
        {"(* set a b)", "(* set a c)", false},
        {"(a)", "(b)", false},
        {nullptr, "(install)", false},
        {"(install)", nullptr, false},
    };
    for (const Case& c : cases) {
        Ref<SExpression> requested, granted;
        // A null string leaves its Ref empty, which is how the missing tag reaches TagGranted. The
        // message below needs the same check, since a null char pointer must not be streamed.
        if (c.requested) requested = ToList(Tag(c.requested));
        if (c.granted) granted = ToList(Tag(c.granted));
        EXPECT_EQ(vesk2::stores::TagGranted(requested.Get(), granted.Get()), c.result)
            << (c.requested ? c.requested : "none") << " / " << (c.granted ? c.granted : "none");
    }
}

}  // namespace
}  // namespace storetest
