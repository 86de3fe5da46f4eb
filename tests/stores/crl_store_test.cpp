// SPDX-License-Identifier: Apache-2.0
// The revocation-list store: verifying a sequence against the ACL, loading
// the stored sequences, the replacement rules, the folder import and the
// search by tag.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text_routines.h"
#include "log_watch.h"
#include "platform/io_faults.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "spki/cert.h"
#include "spki/crl.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "support/byte_source.h"
#include "support/trust_store.h"
#include "trust_fixture.h"

using vesk2::sexp::StoreLocation;

using vesk2::sexp::StoreLocation;

using vesk2::sexp::StoreLocation;

using vesk2::sexp::StoreLocation;

namespace storetest {
namespace {

using vesk2::sexp::SExpression;
using vesk2::stores::AclEntry;
using vesk2::stores::CrlSequence;

const Sexp kUpdates = Tag("(revoke updates)");

std::u16string Wide(const fs::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

// An ACL root holding entries in exactly this order.
Ref<SExpression> AclOf(const std::vector<vesk2::producer::AclEntrySpec>& plans) {
    // Builds the ACL in memory instead of importing a folder, because the folder listing would
    // decide the order of the entries and one test depends on which of two comes last.
    Ref<SExpression> root;
    EXPECT_EQ(SExpression::CreateNamed(root.Out(), "acl", nullptr), vesk2::platform::kOk);
    for (const vesk2::producer::AclEntrySpec& plan : plans) {
        vesk2test::ByteSource source(
            vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(plan)));
        auto* entry = new AclEntry(nullptr);
        EXPECT_EQ(entry->ParseEntry(source.In()), vesk2::platform::kOk);
        EXPECT_EQ(root->Append(entry), vesk2::platform::kOk);
    }
    return root;
}

vesk2::producer::AclEntrySpec Trust(const vesk2::producer::PrivateKey& key, const Sexp& tag) {
    return vesk2test::TrustEntry(key, tag, false);
}

// A list revoking `count` keys that no test uses.
Sexp ListOfKeys(std::size_t count) {
    std::vector<vesk2::producer::CrlItem> keys;
    for (std::size_t i = 0; i < count; ++i) {
        std::string digest(32, '\0');
        // Writes the index into the first bytes of the digest, lowest byte first, so that the keys
        // differ: 258 gives the bytes 2, 1, 0 and so on. The digest is 32 bytes long whatever the
        // index, which keeps the items equal in size, as SequenceOfSize needs.
        for (std::size_t b = 0; b < sizeof i; ++b) digest[b] = static_cast<char>(i >> (8 * b));
        keys.push_back(
            {vesk2::producer::HashSexp(vesk2::producer::HashAlg::Sha256, digest), Day(-5)});
    }
    return vesk2::producer::MakeCrl({}, keys);
}

// A sequence of (revoke updates) signed by Root whose file encoding has
// exactly `size` bytes: revoked keys fill it up, the covering certificate's
// comment makes up the rest.
Sexp SequenceOfSize(std::size_t size, int notBeforeDay = -1) {
    vesk2::producer::CrlSequenceSpec plan;
    plan.tag = kUpdates;
    plan.validity = vesk2::producer::Validity{Day(notBeforeDay), Day(30)};
    auto make = [&](std::size_t keys, std::size_t comment) {
        plan.crl = ListOfKeys(keys);
        plan.comment = std::string(comment, 'c');
        return vesk2::producer::MakeCrlSequence(plan, vesk2::producer::Signer(RootKey()));
    };
    // Measures the encoding with no key and with one key. The difference is the cost of a single
    // key, from which the number of keys for the wanted size follows without building the big list
    // repeatedly.
    const std::size_t base = vesk2::producer::FileEncoding(make(0, 1)).size();
    const std::size_t item = vesk2::producer::FileEncoding(make(1, 1)).size() - base;
    // One key fewer than would fit, so that at least one item's worth of bytes is left for the
    // comment to fill. If the base were 1000, an item 80 and the size 10000, then 9000 / 80 = 112,
    // so 111 keys are used and 120 bytes remain.
    const std::size_t keys = (size - base) / item - 1;
    std::size_t comment = 1;
    // Several rounds are needed because a longer comment also has a longer length prefix. With 120
    // bytes missing, the comment grows from 1 to 121 characters, its prefix from one digit to
    // three, and the result is 2 bytes too long. The next round takes 119 and fits.
    for (int tries = 0; tries < 10; ++tries) {
        Sexp sequence = make(keys, comment);
        const std::size_t made = vesk2::producer::FileEncoding(sequence).size();
        if (made == size) return sequence;
        // Adding the size before subtracting keeps this unsigned sum from wrapping when the last
        // attempt came out too long.
        comment = comment + size - made;
    }
    ADD_FAILURE() << "no sequence of " << size << " bytes";
    return {};
}

// Every file below a folder, to show that nothing was written.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    // The iterator yields folders as well as files, so a newly created folder also changes the
    // set. The folder passed in must exist, or the iterator throws.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files.insert(entry.path().string());
    }
    return files;
}

TEST(CrlSequenceTest, VerifySelf) {
    const Sexp good = Sequence(kUpdates, Day(-1), Day(30));
    Sexp otherList = good;
    // Replaces the list after signing. The certificate still covers the former, empty list, so the
    // content no longer matches what was signed although each part is well-formed.
    otherList.items[1] =
        vesk2::producer::MakeCrl({vesk2::producer::RevokeKey(LeafKey().Public(), Day(-1))}, {});
    Sexp badSignature = good;
    std::string& value = badSignature.items[3].items[3].items[1].bytes;
    // Flips one bit in the middle of the signature value. The length stays the same, so the
    // sequence still parses and the failure is left to the verification.
    value[value.size() / 2] ^= 1;

    const Ref<SExpression> acl = AclOf({Trust(RootKey(), kUpdates)});
    struct Case {
        const char* what;
        Sexp sequence;
        const SExpression* acl;
        std::uint32_t result;
    } cases[] = {
        {"issued by the trusted key", good, acl.Get(), 0},
        {"issued by another key",
         Sequence(kUpdates, Day(-1), Day(30), vesk2::producer::MakeCrl({}, {}), OtherKey()),
         acl.Get(), VESK2_ERR_ACL_ENTRY_NOT_FOUND},
        {"a tag the ACL does not hold", Sequence(Tag("(revoke other)"), Day(-1), Day(30)),
         acl.Get(), VESK2_ERR_ACL_ENTRY_NOT_FOUND},
        {"a list that is not the one signed for", otherList, acl.Get(), VESK2_ERR_SIGNATURE},
        {"a signature that does not verify", badSignature, acl.Get(), VESK2_ERR_SIGNATURE},
        {"no ACL", good, nullptr, VESK2_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        Ref<CrlSequence> sequence = ToSequence(c.sequence);
        // The watch has to exist before the call whose message it is to catch. A new one per case
        // keeps an earlier case's message from satisfying a later check.
        LogWatch log;
        EXPECT_EQ(sequence->VerifySelf(c.acl).Code(), c.result) << c.what;
        // These are the numbers of the two errors named below, 54 for the missing ACL entry and 21
        // for the signature. The log text is checked for these two alone, not for the missing ACL.
        if (c.result == 54 || c.result == 21) {
            EXPECT_TRUE(
                log.Saw(std::string("KvVesk2::CrlSequence::VerifySelf: VerifySelf failed "
                                    "with ") +
                        (c.result == 54 ? "VESK2_ERR_ACL_ENTRY_NOT_FOUND" : "VESK2_ERR_SIGNATURE")))
                << c.what;
        }
        // A failed check must leave the sequence unverified, since other code may ask for this
        // state instead of the result.
        EXPECT_EQ(sequence->IsVerified(), c.result == 0) << c.what;
    }
}

TEST(CrlSequenceTest, VerifySelfUsesTheLaterOfTwoEntriesWithOneTag) {
    // Both keys are trusted for the same tag, with OtherKey last. Root's list is refused although
    // Root has an entry of its own, and OtherKey's list passes: for equal tags the later entry
    // decides and the earlier one is not tried.
    const Ref<SExpression> acl = AclOf({Trust(RootKey(), kUpdates), Trust(OtherKey(), kUpdates)});
    EXPECT_EQ(ToSequence(Sequence(kUpdates, Day(-1), Day(3)))->VerifySelf(acl.Get()),
              VESK2_ERR_ACL_ENTRY_NOT_FOUND);
    EXPECT_EQ(ToSequence(
                  Sequence(kUpdates, Day(-1), Day(3), vesk2::producer::MakeCrl({}, {}), OtherKey()))
                  ->VerifySelf(acl.Get()),
              vesk2::platform::kOk);
}

TEST(CrlSequenceTest, StoreNamesNeverLeaveTheStoreFolder) {
    struct Case {
        const char* tag;
        const char16_t* name;  // null: no store file
    } cases[] = {
        {"(revoke updates)", u"(revoke updates)"},
        {"x", u"x"},
        {"..", nullptr},
        {".", nullptr},
        {"(revoke ../../x)", nullptr},
        {"(revoke a/b)", nullptr},
        {"(revoke a\\b)", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        Ref<SExpression> tag = ToList(Tag(c.tag));
        vesk2::base::WideText name;
        // The call succeeds in both kinds of case. A tag that cannot serve as a file name is
        // reported by a null name, so callers must test the name as well as the result.
        ASSERT_EQ(vesk2::stores::CrlStoreName(tag.Get(), &name), vesk2::platform::kOk) << c.tag;
        if (c.name) {
            ASSERT_NE(name, nullptr) << c.tag;
            EXPECT_EQ(std::u16string(name.get()), c.name) << c.tag;
        } else {
            EXPECT_EQ(name, nullptr) << c.tag;
        }
    }
}

// Without memory the name is the memory result, never "no store file": the
// caller would take an ordinary list for one that cannot be stored.
TEST(CrlSequenceTest, StoreNameWithoutMemoryIsTheMemoryResult) {
    // One tag that has a store name and one that has none. The second matters because its normal
    // answer is a null name too, so only the result tells it from a lack of memory.
    for (const char* text : {"(revoke updates)", "(revoke a/b)"}) {
        Ref<SExpression> tag = ToList(Tag(text));
        // Makes allocation number n fail, for n = 0, 1, 2 and so on, until a run ends without
        // reaching the failing one. In this way each allocation on the path is made to fail once,
        // without the test knowing how many there are.
        for (std::int64_t n = 0;; ++n) {
            vesk2::base::WideText name;
            vesk2::platform::MemFailAt(n, vesk2::platform::MemFault::Persistent);
            const vesk2::platform::Result result = vesk2::platform::CatchExhaustion(
                [&] { return vesk2::stores::CrlStoreName(tag.Get(), &name); });
            // The flag is read and the injection switched off before the checks, so that the fault
            // stays confined to the call under test.
            const bool injected = vesk2::platform::MemFailureInjected();
            vesk2::platform::MemFailNever();
            if (!injected) break;
            EXPECT_EQ(result, vesk2::platform::Result::Memory()) << text << " at " << n;
            EXPECT_EQ(name, nullptr);
        }
    }
}

class CrlStoreTest : public StoreTest {
  protected:
    // Trusts Root for (revoke updates) before each test, which is what lets lists signed by Root
    // verify and be looked up. Tests that need an ACL without this entry remove the folder first.
    void SetUp() override {
        StoreTest::SetUp();
        TrustKey("revoke.acl", RootKey(), kUpdates);
    }
    std::string Stored() const { return vesk2test::ReadFile(StoredPath(kUpdates)); }
};

TEST_F(CrlStoreTest, LoadCrlFileByNameAndByPath) {
    const fs::path path = StoreSequence(Sequence(kUpdates, Day(-1), Day(3)));
    Ref<CrlSequence> byName(new CrlSequence(nullptr));
    // A bare name is searched for in the store location, so the location is set before loading.
    // The full path further down needs none. The name is the text of the tag, without ".crl".
    byName->SetStoreLocation(vesk2::sexp::kLocationGlobal);
    EXPECT_EQ(byName->LoadCrlFile(u"(revoke updates)"), vesk2::platform::kOk);
    EXPECT_EQ(vesk2::platform::ToUtf8(byName->StoreFile()), path.string());
    Ref<CrlSequence> byPath(new CrlSequence(nullptr));
    EXPECT_EQ(byPath->LoadCrlFile(Wide(path).c_str()), vesk2::platform::kOk);
    Ref<CrlSequence> missing(new CrlSequence(nullptr));
    missing->SetStoreLocation(vesk2::sexp::kLocationGlobal);
    // A missing list gives VESK2_ERR_FILE_NOT_FOUND here, whereas missing ACL entries and
    // certificates give VESK2_ERR_FILE_OPEN.
    EXPECT_EQ(missing->LoadCrlFile(u"(revoke nothing)"), VESK2_ERR_FILE_NOT_FOUND);
}

TEST_F(CrlStoreTest, ImportStoreLoadsTheListsOfRevocationEntries) {
    TrustKey("write.acl", RootKey(), Tag("(write updates)"));
    // An entry that may revoke but has no stored list. It must neither fail the import nor add an
    // empty element to the result.
    TrustKey("absent.acl", RootKey(), Tag("(revoke absent)"));
    const fs::path path = StoreSequence(Sequence(kUpdates, Day(-1), Day(3)));
    // A stored file for a tag that grants no revocation is never looked up.
    vesk2test::WriteFile(StoredPath(Tag("(write updates)")), "garbage");

    Ref<SExpression> lists;
    // Starts with old text to show that ImportStore replaces the statistics, unlike the ACL
    // import, which appends to its piece.
    std::string statistics = "old";
    // With a null ACL, ImportStore works from the entries in the ACL folder. The result is a plain
    // list without a name, so a count of 1 is the one sequence and First() returns it.
    ASSERT_EQ(CrlSequence::ImportStore(lists.Out(), nullptr, nullptr, &statistics),
              vesk2::platform::kOk);
    ASSERT_EQ(lists->Count(), 1u);
    EXPECT_NE(dynamic_cast<CrlSequence*>(lists->First()), nullptr);
    EXPECT_EQ(statistics, "\"(revoke updates).crl\": \"" +
                              vesk2::producer::Hex(vesk2::producer::FileSha256(path)) + "\"");

    SExpression* taken = lists.Get();
    EXPECT_EQ(CrlSequence::ImportStore(&taken, nullptr, nullptr, &statistics),
              VESK2_ERR_INVALID_PARAM);
}

TEST_F(CrlStoreTest, ImportStoreWithoutRevocationEntriesFindsNothing) {
    fs::remove_all(AclFolder());
    TrustKey("write.acl", RootKey(), Tag("(write updates)"));
    // The list is stored and valid, but no entry grants a revocation tag, so nothing leads the
    // import to it.
    StoreSequence(Sequence(kUpdates, Day(-1), Day(3)));
    Ref<SExpression> lists;
    std::string statistics = "old";
    ASSERT_EQ(CrlSequence::ImportStore(lists.Out(), nullptr, nullptr, &statistics),
              vesk2::platform::kOk);
    EXPECT_TRUE(lists->IsEmpty());
    EXPECT_EQ(statistics, "");

    // No entries for revocation gives an empty result and success, but no ACL at all is an error.
    fs::remove_all(AclFolder());
    EXPECT_EQ(CrlSequence::ImportStore(lists.Out(), nullptr, nullptr, &statistics),
              VESK2_ERR_FILE_NOT_FOUND);
}

// A stored list gives way only to a candidate that verifies, has a later not-before and does not
// end earlier. Stored from day -10 to 10, a candidate from -1 to 20 replaces it, while one from -1
// to 5 ends too early. With a list in place a refusal still returns 0, so the result does not tell
// whether anything was written. An unverifiable candidate is an error (54) only when nothing is
// stored.
TEST_F(CrlStoreTest, UpdateStoreDecisionTable) {
    // Fixed dates, so that "equal" not-after texts are equal.
    const std::string past = Day(-10), yesterday = Day(-1), tomorrow = Day(1), soon = Day(5),
                      later = Day(10), latest = Day(20);
    struct Case {
        const char* what;
        std::optional<std::pair<std::string, std::string>> stored;  // nullopt: none
        std::string notBefore, notAfter;                            // the candidate's
        bool candidateVerifies;
        std::uint32_t result;
        bool replaced;
    } cases[] = {
        {"no stored list, candidate verifies", std::nullopt, yesterday, later, true, 0, true},
        {"no stored list, candidate does not verify", std::nullopt, yesterday, later, false, 54,
         false},
        {"candidate valid from tomorrow", {{past, later}}, tomorrow, latest, false, 0, false},
        // A stored list not yet valid was still issued later.
        {"stored not yet valid", {{soon, latest}}, yesterday, later, true, 0, false},
        {"stored not yet valid, candidate does not verify",
         {{soon, latest}},
         yesterday,
         later,
         false,
         0,
         false},
        {"stored without not-after", {{past, ""}}, yesterday, latest, true, 0, false},
        {"equal not-after", {{past, later}}, yesterday, later, true, 0, true},
        {"later not-after", {{past, later}}, yesterday, latest, true, 0, true},
        {"later not-after, candidate does not verify",
         {{past, later}},
         yesterday,
         latest,
         false,
         0,
         false},
        {"earlier not-after", {{past, later}}, yesterday, soon, true, 0, false},
        {"candidate without not-before", {{past, later}}, "", latest, true, 0, false},
        {"candidate without not-after", {{past, later}}, yesterday, "", true, 0, false},
        {"stored without not-before", {{"", later}}, yesterday, latest, true, 0, true},
        // An authentic older list never replaces a newer one: it could
        // drop revocations the newer one made.
        {"equal not-after, older not-before", {{yesterday, later}}, past, later, true, 0, false},
        {"later not-after, older not-before", {{yesterday, later}}, past, latest, true, 0, false},
        // The stored list wins a tie: two lists of one day cannot be told
        // apart by date, and the offered one may be the older.
        {"equal not-after, equal not-before",
         {{yesterday, later}},
         yesterday,
         later,
         true,
         0,
         false},
        {"later not-after, equal not-before",
         {{yesterday, later}},
         yesterday,
         latest,
         true,
         0,
         false},
    };
    for (const Case& c : cases) {
        // Clears the store so that a row does not start with the list which the previous row left
        // behind.
        fs::remove_all(CertFolder());
        std::string before;
        if (c.stored) {
            StoreSequence(Sequence(kUpdates, c.stored->first, c.stored->second));
            before = Stored();
        }
        // The candidate that must not verify is correctly signed, but by a key the ACL does not
        // trust. It differs from the good one in its issuer, not in its form or dates.
        const Sexp candidate =
            Sequence(kUpdates, c.notBefore, c.notAfter, vesk2::producer::MakeCrl({}, {}),
                     c.candidateVerifies ? RootKey() : OtherKey());
        Ref<SExpression> acl = ImportAcl();
        EXPECT_EQ(ToSequence(candidate)->UpdateStore(acl.Get()).Code(), c.result) << c.what;
        // Three outcomes are told apart by the stored bytes: the candidate was written, the former
        // list is unchanged, or there is still no file. Comparing bytes is necessary because
        // keeping and replacing may both return 0.
        if (c.replaced) {
            EXPECT_EQ(Stored(), vesk2::producer::FileEncoding(candidate)) << c.what;
        } else if (c.stored) {
            EXPECT_EQ(Stored(), before) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(StoredPath(kUpdates))) << c.what;
        }
    }
}

// Every run that lacked memory says so, and leaves the stored list as it
// was: a list that could not be verified or written for memory is neither
// refused nor taken for stored.
TEST_F(CrlStoreTest, UpdateStoreWithoutMemoryGivesTheMemoryResult) {
    for (const bool stored : {false, true}) {
        fs::remove_all(CertFolder());
        if (stored) StoreSequence(Sequence(kUpdates, Day(-10), Day(10)));
        const std::string before = stored ? Stored() : std::string();
        Ref<SExpression> acl = ImportAcl();
        for (std::int64_t n = 0;; ++n) {
            // A new sequence for each round, built before the fault is set. A verification that
            // succeeded in an earlier round thus cannot carry over, and allocations made while
            // building it do not count towards n.
            Ref<vesk2::stores::CrlSequence> offered =
                ToSequence(Sequence(kUpdates, Day(-2), Day(20)));
            vesk2::platform::MemFailAt(n, vesk2::platform::MemFault::Persistent);
            const vesk2::platform::Result result =
                vesk2::platform::CatchExhaustion([&] { return offered->UpdateStore(acl.Get()); });
            const bool injected = vesk2::platform::MemFailureInjected();
            vesk2::platform::MemFailNever();
            // The first round that gets by without the fault ends the loop, and it must succeed.
            // The loop therefore also proves that the offered list, issued on day -2 against day
            // -10, would have been stored.
            if (!injected) {
                EXPECT_EQ(result, vesk2::platform::kOk) << stored;
                break;
            }
            // ASSERT stops at the first wrong round. Later rounds rely on the store being
            // untouched, so going on after a stray write would produce misleading failures.
            ASSERT_EQ(result, vesk2::platform::Result::Memory()) << stored << " at " << n;
            if (stored)
                ASSERT_EQ(Stored(), before) << n;
            else
                ASSERT_FALSE(fs::exists(StoredPath(kUpdates))) << n;
        }
    }
}

TEST_F(CrlStoreTest, UpdateStoreLogsTheRefusalOfAnOlderList) {
    const std::string past = Day(-10), yesterday = Day(-1), later = Day(10);
    StoreSequence(Sequence(kUpdates, yesterday, later));
    const std::string before = Stored();
    Ref<SExpression> acl = ImportAcl();
    LogWatch log;
    // The offered list has the same not-after but was issued on day -10 and not on day -1. The
    // refusal counts as success, so the log line is what tells the user that the list was not
    // taken.
    EXPECT_EQ(ToSequence(Sequence(kUpdates, past, later))->UpdateStore(acl.Get()),
              vesk2::platform::kOk);
    EXPECT_TRUE(
        log.Saw("KvVesk2::CrlSequence::UpdateStore: Crl (revoke updates) in the CRL store is newer "
                "than the offered one -> keep it."));
    EXPECT_EQ(Stored(), before);
}

TEST_F(CrlStoreTest, UpdateStoreReplacesAnUnreadableStoredFile) {
    // Nothing has been stored in this test yet, so the folder for the handwritten file must be
    // made first.
    fs::create_directories(CertFolder());
    vesk2test::WriteFile(StoredPath(kUpdates), "(8:sequence(3:crl");
    const Sexp candidate = Sequence(kUpdates, Day(-1), Day(3));
    Ref<SExpression> acl = ImportAcl();
    // The notice checked below goes to stderr and not to the log, so both are captured. The
    // damaged file is treated like a missing one: its content cannot block a list that verifies.
    testing::internal::CaptureStderr();
    LogWatch log;
    EXPECT_EQ(ToSequence(candidate)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    EXPECT_TRUE(
        log.Saw("KvVesk2::CrlSequence::UpdateStore: Crl (revoke updates) was written on "
                "disc."));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Crl was not found in global store.\n");
    EXPECT_EQ(Stored(), vesk2::producer::FileEncoding(candidate));
}

TEST_F(CrlStoreTest, UpdateStoreStoresOnlyWhatTheStoreCanReadBack) {
    constexpr std::size_t kLimit = vesk2::sexp::ByteBuffer::kDefaultLimit;
    Ref<SExpression> acl = ImportAcl();
    const Sexp fits = SequenceOfSize(kLimit);
    ASSERT_EQ(ToSequence(fits)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, each about
    // a megabyte long.
    EXPECT_TRUE(Stored() == vesk2::producer::FileEncoding(fits));
    Ref<SExpression> lists;
    // Reads the list back through the normal import, which proves that the size limit for writing
    // and the one for reading agree at the boundary.
    ASSERT_EQ(CrlSequence::ImportStore(lists.Out(), acl.Get(), nullptr, nullptr),
              vesk2::platform::kOk);
    EXPECT_EQ(lists->Count(), 1u);

    // One byte more could not be read back: it is refused, whether or not
    // a list is stored. It is issued a day later, so that only its size
    // keeps it out of the store.
    const Sexp tooLarge = SequenceOfSize(kLimit + 1, 0);
    // The order matters: the first round needs the list stored above, the second removes it.
    // Together they show that the size check applies both with a list to compare against and
    // without one.
    for (bool stored : {true, false}) {
        if (!stored) fs::remove_all(CertFolder());
        LogWatch log;
        EXPECT_EQ(ToSequence(tooLarge)->UpdateStore(acl.Get()), VESK2_ERR_WRITE_FILE) << stored;
        EXPECT_TRUE(
            log.Saw("KvVesk2::CrlSequence::UpdateStore: Crl (revoke updates) has 1048577 bytes, "
                    "more than the store reads (1048576): it is not stored."))
            << stored;
        if (stored) {
            EXPECT_TRUE(Stored() == vesk2::producer::FileEncoding(fits));
        } else {
            EXPECT_FALSE(fs::exists(StoredPath(kUpdates)));
        }
    }
}

TEST_F(CrlStoreTest, AStoredFileTooLargeToReadIsReplaceable) {
    constexpr std::size_t kLimit = vesk2::sexp::ByteBuffer::kDefaultLimit;
    // The fixture puts the file into the store directly. UpdateStore would refuse this size, as
    // the previous test shows, so the state can only be set up this way.
    const fs::path path = StoreSequence(SequenceOfSize(kLimit + 1));
    Ref<SExpression> acl = ImportAcl();
    {
        // Absent for the revocation check, and named in the log.
        LogWatch log;
        Ref<SExpression> lists;
        std::string statistics = "old";
        ASSERT_EQ(CrlSequence::ImportStore(lists.Out(), acl.Get(), nullptr, &statistics),
                  vesk2::platform::kOk);
        // The oversized file leaves no trace in the list or the statistics, and the import still
        // succeeds. Its path in the log is the one sign that a list was passed over.
        EXPECT_TRUE(lists->IsEmpty());
        EXPECT_EQ(statistics, "");
        EXPECT_TRUE(log.Saw("KvVesk2::CrlSequence::LoadCrlFile: Crl file " + path.string() +
                            " has more than 1048576 bytes, it is not read."));
    }
    const Sexp good = Sequence(kUpdates, Day(-1), Day(3));
    // Capturing keeps the notice about the missing list out of the test output. The text is not
    // checked here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ToSequence(good)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Stored(), vesk2::producer::FileEncoding(good));
}

TEST_F(CrlStoreTest, UpdateStoreNeverWritesOutsideTheStoreFolder) {
    for (const char* tag : {"..", "(revoke ../../escaped)", "(revoke a/b)"}) {
        // The tag is trusted and the list below is signed by the trusted key, so the refusal
        // cannot be put down to verification. Each round overwrites the same entry file.
        TrustKey("unsafe.acl", RootKey(), Tag(tag));
        Ref<SExpression> acl = ImportAcl();
        // Taken after the ACL entry is written, so that the entry does not count as a change. The
        // whole test folder is compared and not just the store, because a tag with ".." would put
        // the file somewhere else.
        const std::set<std::string> before = FilesBelow(dir_.path());
        EXPECT_NE(ToSequence(Sequence(Tag(tag), Day(-1), Day(3)))->UpdateStore(acl.Get()),
                  vesk2::platform::kOk)
            << tag;
        EXPECT_EQ(FilesBelow(dir_.path()), before) << tag;
    }
}

TEST_F(CrlStoreTest, ImportCrlsReplacesOnlyWithANewerVerifiedList) {
    StoreSequence(Sequence(kUpdates, Day(-10), Day(10)));
    const std::string original = Stored();
    const fs::path incoming = Folder("incoming");
    fs::create_directories(incoming);
    // Empties the folder before each import so that the list under test is the only one offered.
    // The file name "list.crl" plays no part in where it is stored: that follows from the tag.
    auto import = [&](const Sexp& sequence) {
        fs::remove_all(incoming);
        fs::create_directories(incoming);
        vesk2test::WriteFile(incoming / "list.crl", vesk2::producer::FileEncoding(sequence));
        return vesk2::stores::ImportCrls(Wide(incoming).c_str(), nullptr);
    };

    EXPECT_EQ(import(Sequence(kUpdates, Day(-1), Day(5))), vesk2::platform::kOk);  // older
    EXPECT_EQ(Stored(), original);
    // These dates would win, and the same dates with Root's signature do win below, so the issuer
    // is what keeps this list out. ImportCrls still returns success, and only the stored bytes
    // reveal the refusal.
    EXPECT_EQ(
        import(Sequence(kUpdates, Day(-1), Day(20), vesk2::producer::MakeCrl({}, {}), OtherKey())),
        vesk2::platform::kOk);  // unverifiable
    EXPECT_EQ(Stored(), original);
    const Sexp newer = Sequence(kUpdates, Day(-1), Day(20));
    EXPECT_EQ(import(newer), vesk2::platform::kOk);
    EXPECT_EQ(Stored(), vesk2::producer::FileEncoding(newer));
}

// A newer list whose save fails at any step of the write leaves the stored
// list as it was, no temporary file beside it, and says so.
TEST_F(CrlStoreTest, UpdateStoreKeepsTheStoredListWhenTheWriteFails) {
    using vesk2::platform::IoStep;
    StoreSequence(Sequence(kUpdates, Day(-10), Day(10)));
    const std::string original = Stored();
    const Sexp newer = Sequence(kUpdates, Day(-1), Day(20));
    Ref<SExpression> acl = ImportAcl();
    // Counts what lies beside the stored list. An unchanged count after a failed write shows that
    // no temporary file was left over.
    auto entries = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(StoredPath(kUpdates).parent_path())) {
            (void)entry;
            ++n;
        }
        return n;
    };
    const std::size_t before = entries();
    for (IoStep step : {IoStep::Write, IoStep::Sync, IoStep::Rename}) {
        // Lets the first operation of this kind fail. The three steps are writing the data,
        // flushing it and renaming it into place, so the save is interrupted before, during and
        // after the new file is complete.
        vesk2::platform::IoFailAt(step, 0);
        LogWatch log;
        const vesk2::platform::Result code = ToSequence(newer)->UpdateStore(acl.Get());
        const bool injected = vesk2::platform::IoFailureInjected();
        vesk2::platform::IoFailNever();
        // Without this check a save that never reached the step would make the round meaningless.
        ASSERT_TRUE(injected) << static_cast<int>(step);
        EXPECT_EQ(code, VESK2_ERR_WRITE_FILE) << static_cast<int>(step);
        EXPECT_TRUE(
            log.Saw("KvVesk2::CrlSequence::UpdateStore: Crl (revoke updates) was not "
                    "written on disc, openfile failed."))
            << static_cast<int>(step);
        EXPECT_EQ(Stored(), original) << static_cast<int>(step);
        EXPECT_EQ(entries(), before) << static_cast<int>(step);
    }
    // The same list goes in once the fault is off, so the failures above were due to the injected
    // fault and not to the list.
    EXPECT_EQ(ToSequence(newer)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    EXPECT_EQ(Stored(), vesk2::producer::FileEncoding(newer));
}

TEST_F(CrlStoreTest, ImportCrlsResults) {
    const fs::path folder = Folder("incoming");
    fs::create_directories(folder);
    vesk2test::WriteFile(folder / "notes.txt", "x");
    // A file with another extension does not count, so this folder is the same as an empty one to
    // the import.
    EXPECT_EQ(vesk2::stores::ImportCrls(Wide(folder).c_str(), nullptr),
              VESK2_ERR_FILE_NOT_FOUND);  // no "*.crl"
    vesk2test::WriteFile(folder / "a.crl", "garbage");
    vesk2test::WriteFile(folder / "b.crl", "(8:sequence)");
    // Now there are matching files but none holds a list: one is no expression at all, the other a
    // sequence without contents. This gives a different error from a folder without ".crl" files.
    EXPECT_EQ(vesk2::stores::ImportCrls(Wide(folder).c_str(), nullptr),
              VESK2_ERR_CRL_NOT_FOUND);  // none parses

    // Without an ACL nothing is done, and that is no failure.
    fs::remove_all(AclFolder());
    vesk2test::WriteFile(folder / "c.crl",
                         vesk2::producer::FileEncoding(Sequence(kUpdates, Day(-1), Day(3))));
    EXPECT_EQ(vesk2::stores::ImportCrls(Wide(folder).c_str(), nullptr), vesk2::platform::kOk);
    // The import stops before it touches the store: even the folder for the lists is not created.
    EXPECT_FALSE(fs::exists(CertFolder()));
}

TEST_F(CrlStoreTest, LoadCrlDirectoryKeepsWhatParses) {
    const fs::path folder = Folder("lists");
    fs::create_directories(folder);
    vesk2test::WriteFile(folder / "good.crl",
                         vesk2::producer::FileEncoding(Sequence(kUpdates, Day(-1), Day(3))));
    vesk2test::WriteFile(folder / "bad.crl", "garbage");
    Ref<SExpression> lists;
    ASSERT_EQ(vesk2::stores::LoadCrlDirectory(lists.Out(), Wide(folder).c_str(), nullptr),
              vesk2::platform::kOk);
    ASSERT_EQ(lists->Count(), 1u);
    auto* sequence = dynamic_cast<CrlSequence*>(lists->First());
    ASSERT_NE(sequence, nullptr);
    // Lists loaded from a given folder are marked with the explicit location and remember their
    // own path, which tells them apart from lists of the global store.
    EXPECT_EQ(sequence->StoreLocation(), vesk2::sexp::kLocationExplicit);
    EXPECT_EQ(vesk2::platform::ToUtf8(sequence->StoreFile()), (folder / "good.crl").string());
    EXPECT_EQ(vesk2::stores::LoadCrlDirectory(lists.Out(), Wide(Folder("none")).c_str(), nullptr),
              VESK2_ERR_FILE_NOT_FOUND);
}

TEST_F(CrlStoreTest, CrlFindByTag) {
    Ref<SExpression> wanted = ToList(Tag("(revoke second)"));
    CrlSequence* found = nullptr;
    EXPECT_EQ(vesk2::stores::CrlFind(&found, wanted.Get()),
              VESK2_ERR_ACL_ENTRY_NOT_FOUND);  // no store folder
    fs::create_directories(CertFolder());
    EXPECT_EQ(vesk2::stores::CrlFind(&found, wanted.Get()),
              VESK2_ERR_ACL_ENTRY_NOT_FOUND);  // an empty one

    // Three files are present: a list with another tag, the wanted one and one that does not
    // parse. The search has to pass over the first and the last, whatever order the listing gives
    // them in.
    StoreSequence(Sequence(kUpdates, Day(-1), Day(3)));
    StoreSequence(Sequence(Tag("(revoke second)"), Day(-1), Day(3)));
    vesk2test::WriteFile(CertFolder() / "broken.crl", "garbage");
    if (found) found->Release();
    // CrlFind refuses an output slot that is not null, so the pointer is cleared before each new
    // search. A list it returns belongs to the caller and must be released.
    found = nullptr;
    ASSERT_EQ(vesk2::stores::CrlFind(&found, wanted.Get()), vesk2::platform::kOk);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->Certificate()->Tag()->Equals(wanted.Get()));
    EXPECT_EQ(vesk2::stores::CrlFind(&found, wanted.Get()), VESK2_ERR_PARAM_NOT_NULL);
    found->Release();
    found = nullptr;
    EXPECT_EQ(vesk2::stores::CrlFind(&found, nullptr), VESK2_ERR_PARAM_NULL);

    // The search tag is made from the elements after the given list's name.
    Ref<SExpression> plain = ToList(vesk2::producer::ParsePlain("(revoke updates)", "anything"));
    ASSERT_EQ(vesk2::stores::CrlFind(&found, plain.Get()), vesk2::platform::kOk);
    found->Release();
}

}  // namespace
}  // namespace storetest

namespace storetest {
namespace {

// Tags whose text holds characters Windows forbids in file names, and one
// that holds the escape itself: each list is stored under a file name of
// its own, found again, and protected against an older list, on both
// systems. On Windows the forbidden characters are escaped as '%' and two
// hex digits (the file names below).
TEST_F(CrlStoreTest, TagsWithCharactersWindowsForbidsInFileNames) {
    // The rows a:b and a%3Ab belong together. The colon becomes %3A, so a tag that already
    // contains %3A must have its percent sign escaped as %25, giving a%253Ab, or the two would
    // share one file. In a%zz no hex digits follow the percent sign, so it cannot be mistaken for
    // an escape and stays as it is.
    const struct {
        const char* tag;
        const char* windowsFile;  // empty: the tag text, as on Linux
    } cases[] = {
        {"(revoke (* set a b))", "(revoke (%2A set a b)).crl"},
        {"(revoke a:b)", "(revoke a%3Ab).crl"},
        {"(revoke a%3Ab)", "(revoke a%253Ab).crl"},
        {"(revoke a%zz)", ""},
        {"(revoke \"what?\")", "(revoke %22what%3F%22).crl"},
        {"(revoke \"a|b\")", "(revoke %22a%7Cb%22).crl"},
        {"(revoke \"<x>\")", "(revoke %22%3Cx%3E%22).crl"},
    };
    const fs::path incoming = Folder("incoming");
    auto import = [&](const Sexp& sequence) {
        fs::remove_all(incoming);
        fs::create_directories(incoming);
        vesk2test::WriteFile(incoming / "list.crl", vesk2::producer::FileEncoding(sequence));
        return vesk2::stores::ImportCrls(Wide(incoming).c_str(), nullptr);
    };
    std::set<std::string> files;
    for (const auto& c : cases) {
        const Sexp tag = Tag(c.tag);
        // The number of files so far makes the entry names distinct: revoke0.acl, revoke1.acl and
        // so on. The entries pile up over the loop, and the import at the end needs all of them.
        TrustKey("revoke" + std::to_string(files.size()) + ".acl", RootKey(), tag);
        const Sexp first = Sequence(tag, Day(-10), Day(10));
        ASSERT_EQ(import(first), vesk2::platform::kOk) << c.tag;
        std::string file = vesk2::producer::CrlFileName(tag);
#if defined(_WIN32)
        if (*c.windowsFile) {
            EXPECT_EQ(file, c.windowsFile) << c.tag;
        }
#endif
        files.insert(file);
        EXPECT_TRUE(vesk2test::ReadFile(CertFolder() / file) ==
                    vesk2::producer::FileEncoding(first))
            << c.tag;
        // An older list is refused, a newer one replaces it.
        EXPECT_EQ(import(Sequence(tag, Day(-20), Day(30))), vesk2::platform::kOk) << c.tag;
        EXPECT_TRUE(vesk2test::ReadFile(CertFolder() / file) ==
                    vesk2::producer::FileEncoding(first))
            << c.tag;
        const Sexp newer = Sequence(tag, Day(-1), Day(30));
        EXPECT_EQ(import(newer), vesk2::platform::kOk) << c.tag;
        EXPECT_TRUE(vesk2test::ReadFile(CertFolder() / file) ==
                    vesk2::producer::FileEncoding(newer))
            << c.tag;
    }
    // Every list kept its own file, and the search by tag finds each.
    std::set<std::string> stored;
    for (const auto& entry : fs::directory_iterator(CertFolder()))
        stored.insert(entry.path().filename().string());
    // Equal sets show two things at once: no tag overwrote the file of another, and nothing else
    // was left in the folder.
    EXPECT_EQ(stored, files);
    // Runs after all lists are stored, so each search has to choose among similar tags, for
    // example between a:b and a%3Ab.
    for (const auto& c : cases) {
        Ref<SExpression> wanted = ToList(Tag(c.tag));
        CrlSequence* found = nullptr;
        ASSERT_EQ(vesk2::stores::CrlFind(&found, wanted.Get()), vesk2::platform::kOk) << c.tag;
        EXPECT_TRUE(found->Certificate()->Tag()->Equals(wanted.Get())) << c.tag;
        found->Release();
    }
    // The store of ACL-listed tags reads each back.
    Ref<SExpression> acl = ImportAcl();
    Ref<SExpression> lists;
    ASSERT_EQ(vesk2::stores::CrlSequence::ImportStore(lists.Out(), acl.Get(), nullptr, nullptr),
              vesk2::platform::kOk);
    // One list per row. The (revoke updates) entry from SetUp is in the ACL too, but has no stored
    // list and so adds nothing to the count.
    EXPECT_EQ(lists->Count(), std::size(cases));
}

}  // namespace
}  // namespace storetest
