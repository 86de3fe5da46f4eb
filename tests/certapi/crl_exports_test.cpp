// SPDX-License-Identifier: Apache-2.0
// The revocation-list exports: reading and finding sequences as records,
// verifying them for a tag and a period, and importing a folder of them.
#include <string>
#include <vector>

#include "certapi_fixture.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "stores/crl_sequence.h"
#include "vesk2.h"

namespace certapitest {
namespace {

const char kTag[] = "(revoke updates)";

// A record freed on every path out of a test.
struct Record {
    Vesk2CrlRecord* record = nullptr;
    ~Record() { Vesk2CrlFree(record); }
};

class CrlExports : public CertApiTest {
  protected:
    // The authority Root, trusted for the revocation tag, and its list
    // valid from yesterday for ten days, in the store.
    void SetUp() override {
        CertApiTest::SetUp();
        Trust("revoke.acl", RootKey(), kTag, false);
        WriteSequence(CrlSequence(kTag, Day(-1), Day(9)));
    }
    const std::string stored = "(revoke updates).crl";
};

TEST_F(CrlExports, ReadsFromAPathOrTheGlobalStore) {
    const fs::path own = WriteSequence(CrlSequence("(revoke other)", Day(-2), Day(2)),
                                       Folder("incoming") / "other.crl");
    const std::string incoming = (dir_ / "incoming").string();
    struct Case {
        std::string path;
        std::uint32_t code;
        const char* tag;
    } cases[] = {
        {stored, 0, kTag},                           // a bare name: the store
        {"(revoke updates)", 0, kTag},               // the extension added
        {own.string(), 0, "(revoke other)"},         // a path: as given
        {incoming + "/other", 0, "(revoke other)"},  // with the extension added
        {incoming + "/" + stored, 0, kTag},          // absent there: the store
        {(dir_ / "nowhere" / stored).string(), 0, kTag},
        {incoming + "/absent.crl", VESK2_ERR_FILE_NOT_FOUND, nullptr},
        {"absent", VESK2_ERR_FILE_NOT_FOUND, nullptr},
        {incoming + "/", VESK2_ERR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        Record read;
        read.record = reinterpret_cast<Vesk2CrlRecord*>(1);
        EXPECT_EQ(Vesk2CrlReadA(&read.record, c.path.c_str(), nullptr), c.code) << c.path;
        if (c.code != 0) {
            EXPECT_EQ(read.record, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(read.record, nullptr) << c.path;
        EXPECT_STREQ(read.record->tag, c.tag) << c.path;
    }
}

TEST_F(CrlExports, TheRecordHoldsTheValidityTheTagAndOneReference) {
    Vesk2Context context{9};
    Record read;
    ASSERT_EQ(Vesk2CrlRead(&read.record, u"(revoke updates)", &context), 0u);
    ASSERT_NE(read.record, nullptr);
    EXPECT_EQ(read.record->size, 40u);
    EXPECT_EQ(read.record->notBefore, DaySeconds(-1));
    EXPECT_EQ(read.record->notAfter, DaySeconds(9));
    EXPECT_STREQ(read.record->tag, kTag);
    auto* sequence = static_cast<vesk2::stores::CrlSequence*>(read.record->sequence);
    EXPECT_EQ(sequence->Context(), &context);
    sequence->AddRef();
    EXPECT_EQ(Vesk2CrlFree(read.record), 0u);
    read.record = nullptr;
    EXPECT_EQ(sequence->RefCount(), 1);
    sequence->Release();
}

TEST_F(CrlExports, FindsTheStoredSequenceOfATag) {
    WriteSequence(CrlSequence("(revoke other)", Day(-2), Day(2)));
    Record found;
    ASSERT_EQ(Vesk2CrlFindA(&found.record, "(revoke other)", nullptr), 0u);
    ASSERT_NE(found.record, nullptr);
    EXPECT_STREQ(found.record->tag, "(revoke other)");
    EXPECT_EQ(found.record->notAfter, DaySeconds(2));
    // Tags compare as expressions: spacing does not matter here.
    Record spaced;
    EXPECT_EQ(Vesk2CrlFindA(&spaced.record, "  (revoke   updates )", nullptr), 0u);

    Record none;
    none.record = reinterpret_cast<Vesk2CrlRecord*>(1);
    EXPECT_EQ(Vesk2CrlFindA(&none.record, "(revoke nothing)", nullptr),
              VESK2_ERR_ACL_ENTRY_NOT_FOUND);
    EXPECT_EQ(none.record, nullptr);
}

TEST_F(CrlExports, NullArguments) {
    // Without an out pointer nothing is read or searched.
    EXPECT_EQ(Vesk2CrlRead(nullptr, u"(revoke updates)", nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CrlReadA(nullptr, "(revoke updates)", nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CrlFindA(nullptr, kTag, nullptr), VESK2_ERR_PARAM_NULL);
    Record read;
    read.record = reinterpret_cast<Vesk2CrlRecord*>(1);
    EXPECT_EQ(Vesk2CrlRead(&read.record, nullptr, nullptr), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(read.record, nullptr);
    EXPECT_EQ(Vesk2CrlFree(nullptr), 0u);
    EXPECT_EQ(Vesk2CrlVerify(nullptr, kTag, 0, 0), VESK2_ERR_PARAM_NULL);
    EXPECT_EQ(Vesk2CrlVerifyFile(nullptr, kTag, 0, 0, nullptr), VESK2_ERR_PARAM_NULL);
}

TEST_F(CrlExports, VerifiesTheTagTheIssuerAndThePeriod) {
    Record read;
    ASSERT_EQ(Vesk2CrlReadA(&read.record, stored.c_str(), nullptr), 0u);
    // The list is valid from day -1 to day 9.
    struct Case {
        const char* tag;
        int from;  // days from now; 99 for a time not given
        int to;
        std::uint32_t code;
    } cases[] = {
        {nullptr, 99, 99, 0},
        {kTag, 99, 99, 0},
        {read.record->tag, 0, 1, 0},
        {"(revoke  updates)", 99, 99, VESK2_ERR_NOT_AUTHORIZED},
        {"( revoke updates)", 99, 99, VESK2_ERR_NOT_AUTHORIZED},
        {"(revoke other)", 99, 99, VESK2_ERR_NOT_AUTHORIZED},
        {kTag, -9, -2, VESK2_ERR_NOT_AFTER},   // ends before the list begins
        {kTag, 10, 20, VESK2_ERR_NOT_BEFORE},  // begins after the list ends
        {kTag, -9, -1, 0},                     // meets its first instant
        {kTag, -9, 20, 0},
        {nullptr, 10, 20, VESK2_ERR_NOT_BEFORE},
        // One time only: no period check.
        {kTag, 10, 99, 0},
        {kTag, 99, -2, 0},
    };
    auto seconds = [](int days) { return days == 99 ? 0 : DaySeconds(days); };
    for (const Case& c : cases) {
        EXPECT_EQ(Vesk2CrlVerify(read.record, c.tag, seconds(c.from), seconds(c.to)), c.code)
            << (c.tag ? c.tag : "no tag") << " " << c.from << ".." << c.to;
    }

    // A record without a tag cannot match a tag text.
    Vesk2CrlRecord untagged = *read.record;
    untagged.tag = nullptr;
    EXPECT_EQ(Vesk2CrlVerify(&untagged, kTag, 0, 0), VESK2_ERR_AUTH_TAG_MISSING);
    EXPECT_EQ(Vesk2CrlVerify(&untagged, nullptr, 0, 0), 0u);
}

TEST_F(CrlExports, VerificationNeedsTheAuthorityInTheAcl) {
    // Signed by a key the ACL does not name for the tag.
    const fs::path forged =
        WriteSequence(CrlSequence(kTag, Day(-1), Day(9), OtherKey()), Folder("in") / "forged.crl");
    EXPECT_EQ(Vesk2CrlVerifyFileA(forged.string().c_str(), kTag, 0, 0, nullptr),
              VESK2_ERR_ACL_ENTRY_NOT_FOUND);
    EXPECT_EQ(Vesk2CrlVerifyFileA(stored.c_str(), kTag, 0, 0, nullptr), 0u);
    EXPECT_EQ(
        Vesk2CrlVerifyFile(u"(revoke updates)", nullptr, DaySeconds(10), DaySeconds(11), nullptr),
        VESK2_ERR_NOT_BEFORE);
    EXPECT_EQ(Vesk2CrlVerifyFileA("absent", kTag, 0, 0, nullptr), VESK2_ERR_FILE_NOT_FOUND);
    // Without any ACL entry the import's failure is the result.
    fs::remove_all(Global() / "acl");
    EXPECT_EQ(Vesk2CrlVerifyFileA(stored.c_str(), kTag, 0, 0, nullptr), VESK2_ERR_FILE_NOT_FOUND);
}

TEST_F(CrlExports, ImportReplacesTheStoredSequenceByANewerOne) {
    const fs::path storedPath = CrlStore() / stored;
    const std::string before = vesk2test::ReadFile(storedPath);
    const fs::path incoming = Folder("incoming");
    // Issued after the stored one (today rather than yesterday).
    WriteSequence(CrlSequence(kTag, Day(0), Day(20)), incoming / "newer.crl");
    WriteSequence(CrlSequence("(revoke other)", Day(-1), Day(5)), incoming / "other.crl");
    WriteSequence(CrlSequence("(revoke forged)", Day(-1), Day(5), OtherKey()),
                  incoming / "forged.crl");
    EXPECT_EQ(Vesk2CrlImportA(incoming.string().c_str(), nullptr), 0u);
    EXPECT_NE(vesk2test::ReadFile(storedPath), before);
    Record read;
    ASSERT_EQ(Vesk2CrlReadA(&read.record, stored.c_str(), nullptr), 0u);
    EXPECT_EQ(read.record->notAfter, DaySeconds(20));
    // The other tag has no ACL entry, so its list does not verify and is
    // not stored; nor is the list of an unknown authority.
    EXPECT_FALSE(fs::exists(CrlStore() / "(revoke other).crl"));
    EXPECT_FALSE(fs::exists(CrlStore() / "(revoke forged).crl"));

    // A folder without lists; the wide forms.
    EXPECT_EQ(Vesk2ImportCrlsA(Folder("nothing").string().c_str()), VESK2_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Vesk2ImportCrls(u"/nonexistent-folder"), VESK2_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(Vesk2CrlImport(u"/nonexistent-folder", nullptr), VESK2_ERR_FILE_NOT_FOUND);
}

TEST_F(CrlExports, ImportWithoutAnAclChangesNothing) {
    fs::remove_all(Global() / "acl");
    const fs::path incoming = Folder("incoming");
    WriteSequence(CrlSequence("(revoke other)", Day(-1), Day(5)), incoming / "other.crl");
    EXPECT_EQ(Vesk2ImportCrlsA(incoming.string().c_str()), 0u);
    EXPECT_FALSE(fs::exists(CrlStore() / "(revoke other).crl"));
}

// The records of an import's report, copied out of the callback.
struct Offer {
    std::string file, tag;
    std::uint32_t outcome, code;
    std::int64_t notBefore, storedNotBefore, storedNotAfter;
};

void CollectOffer(void* user, const Vesk2CrlOfferA* offer) {
    EXPECT_EQ(offer->size, sizeof(Vesk2CrlOfferA));
    static_cast<std::vector<Offer>*>(user)->push_back(
        {offer->file, offer->tag ? offer->tag : "", offer->outcome, offer->code, offer->notBefore,
         offer->storedNotBefore, offer->storedNotAfter});
}

std::vector<Offer> ImportReport(const fs::path& folder) {
    std::vector<Offer> offers;
    EXPECT_EQ(Vesk2CrlImportReportA(folder.string().c_str(), nullptr, CollectOffer, &offers), 0u);
    return offers;
}

// Each list against the stored one (yesterday to day 9): what the store did
// with it, and why, told by the library itself. A list the store would
// have kept without looking at its signature is still told untrusted when
// it does not verify. The list that replaces the stored one comes last.
TEST_F(CrlExports, ImportReportTellsWhatBecameOfEachList) {
    struct Case {
        const char* name;
        std::string notBefore, notAfter;
        bool forged;
        std::uint32_t outcome;
        std::uint32_t code;
    } cases[] = {
        {"same", Day(-1), Day(9), false, VESK2_CRL_KEPT_NEWER, 0},
        {"older", Day(-2), Day(30), false, VESK2_CRL_KEPT_NEWER, 0},
        {"shorter", Day(0), Day(5), false, VESK2_CRL_KEPT_LONGER, 0},
        {"forged-older", Day(-2), Day(5), true, VESK2_CRL_UNTRUSTED, VESK2_ERR_ACL_ENTRY_NOT_FOUND},
        {"forged-newer", Day(0), Day(20), true, VESK2_CRL_UNTRUSTED, VESK2_ERR_ACL_ENTRY_NOT_FOUND},
        {"newer", Day(0), Day(20), false, VESK2_CRL_WRITTEN, 0},
    };
    for (const Case& c : cases) {
        const fs::path folder = Folder(c.name);
        WriteSequence(CrlSequence(kTag, c.notBefore, c.notAfter, c.forged ? OtherKey() : RootKey()),
                      folder / (std::string(c.name) + ".crl"));
        const std::vector<Offer> offers = ImportReport(folder);
        ASSERT_EQ(offers.size(), 1u) << c.name;
        const Offer& o = offers[0];
        EXPECT_EQ(o.file, std::string(c.name) + ".crl");
        EXPECT_EQ(o.tag, kTag) << c.name;
        EXPECT_EQ(o.outcome, c.outcome) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
        const bool kept = c.outcome == VESK2_CRL_KEPT_NEWER || c.outcome == VESK2_CRL_KEPT_LONGER;
        EXPECT_EQ(o.storedNotBefore, kept ? DaySeconds(-1) : 0) << c.name;
        EXPECT_EQ(o.storedNotAfter, kept ? DaySeconds(9) : 0) << c.name;
    }
    Record read;
    ASSERT_EQ(Vesk2CrlReadA(&read.record, stored.c_str(), nullptr), 0u);
    EXPECT_EQ(read.record->notAfter, DaySeconds(20));
}

// Files that do not read are in the report too, in the order of the names;
// the UTF-16 form names them alike; a null callback only imports.
TEST_F(CrlExports, ImportReportListsEveryFileInNameOrder) {
    const fs::path folder = Folder("incoming");
    vesk2test::WriteFile(folder / "b-junk.crl", "(not a list");
    WriteSequence(CrlSequence(kTag, Day(0), Day(20)), folder / "a-newer.crl");
    WriteSequence(CrlSequence("(revoke other)", Day(-1), Day(5)), folder / "c-other.crl");
    const std::vector<Offer> offers = ImportReport(folder);
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].file, "a-newer.crl");
    EXPECT_EQ(offers[0].outcome, std::uint32_t(VESK2_CRL_WRITTEN));
    EXPECT_EQ(offers[0].notBefore, DaySeconds(0));
    EXPECT_EQ(offers[1].file, "b-junk.crl");
    EXPECT_EQ(offers[1].outcome, std::uint32_t(VESK2_CRL_UNREADABLE));
    EXPECT_NE(offers[1].code, 0u);
    EXPECT_EQ(offers[1].tag, "");
    EXPECT_EQ(offers[2].outcome, std::uint32_t(VESK2_CRL_UNTRUSTED));  // no ACL entry for its tag
    EXPECT_EQ(offers[2].tag, "(revoke other)");

    std::vector<std::u16string> names;
    const auto collect = [](void* user, const Vesk2CrlOffer* offer) {
        static_cast<std::vector<std::u16string>*>(user)->push_back(offer->file);
    };
    const std::u16string wide = vesk2::platform::ToUtf16(folder.string());
    EXPECT_EQ(Vesk2CrlImportReport(wide.c_str(), nullptr, collect, &names), 0u);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a-newer.crl", u"b-junk.crl", u"c-other.crl"}));
    EXPECT_EQ(Vesk2CrlImportReportA(folder.string().c_str(), nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(Vesk2CrlImportReportA(Folder("nothing").string().c_str(), nullptr, nullptr, nullptr),
              VESK2_ERR_FILE_NOT_FOUND);
}

// Without an ACL nothing is stored and the result stays 0; the report
// still names each list, untrusted for the ACL's reason.
TEST_F(CrlExports, ImportReportWithoutAnAclRefusesEveryList) {
    fs::remove_all(Global() / "acl");
    const fs::path folder = Folder("incoming");
    WriteSequence(CrlSequence(kTag, Day(0), Day(20)), folder / "newer.crl");
    const std::vector<Offer> offers = ImportReport(folder);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].outcome, std::uint32_t(VESK2_CRL_UNTRUSTED));
    EXPECT_EQ(offers[0].code, std::uint32_t(VESK2_ERR_FILE_NOT_FOUND));
    Record read;
    ASSERT_EQ(Vesk2CrlReadA(&read.record, stored.c_str(), nullptr), 0u);
    EXPECT_EQ(read.record->notAfter, DaySeconds(9));
}

TEST_F(CrlExports, RunningOutOfMemoryWhileReadingLeavesNothingBehind) {
    for (std::int64_t n = 0;; ++n) {
        Vesk2CrlRecord* record = nullptr;
        vesk2::platform::MemFailAfter(n);
        const std::uint32_t result = Vesk2CrlReadA(&record, stored.c_str(), nullptr);
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (result == 0) {
            ASSERT_NE(record, nullptr);
            EXPECT_STREQ(record->tag, kTag);
            Vesk2CrlFree(record);
            break;
        }
        ASSERT_TRUE(injected) << "failed without a failed allocation: " << result;
        EXPECT_EQ(record, nullptr);
    }
}

}  // namespace
}  // namespace certapitest
