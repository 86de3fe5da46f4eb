// SPDX-License-Identifier: Apache-2.0
// Verification and comparison through the exports: options, the lists over
// several calls, and the telemetry record.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "base/telemetry.h"
#include "body_helpers.h"
#include "manifest_fixture.h"
#include "platform/memory.h"
#include "platform/text.h"

using namespace manifesttest;
using bodytest::Outcomes;

namespace {

// Runs verification, comparison and the context options through the exported functions against
// manifests signed on the spot, and checks the returned code, the four lists, the status text and
// the telemetry record. A test normally signs the folder first and changes files afterwards, so
// the manifest describes the folder as it was before the change. Verify makes a context on first
// use and keeps it, so options and lists carry over from call to call; a test that needs another
// tag, or an option before the first call, makes the context itself. The out-of-memory tests
// measure one good run and then repeat it with each allocation failing in turn.
class ManifestFlow : public ManifestTest {
  protected:
    void SetUp() override {
        ManifestTest::SetUp();
        // The record belongs to the process and not to a context, so pieces left by an earlier
        // test would break the exact comparisons below.
        vesk2::base::TelemetryClear();
    }
    std::uint32_t Verify(std::int64_t notBefore = 0, std::int64_t notAfter = 0) {
        // Only the first call makes a context. Making one each time would lose the options and the
        // lists that later calls are meant to find.
        if (!context_) Context();
        return VerifyManifest(context_, notBefore, notAfter);
    }
    // A verification lists names with the folder's path in front, which is taken off here. A
    // comparison touches no folder and lists relative names, so RelativeLists takes off nothing.
    Outcomes Lists() const { return bodytest::Read(*context_, FolderText()); }
    Outcomes RelativeLists() const { return bodytest::Read(*context_, ""); }
};

// The six entries that a manifest in folder mode covers. top.txt is not among them, because that
// mode signs the subfolders and not the files beside them.
const std::set<std::string> kAllValid = {"a/", "a/one.txt", "a/two.txt",
                                         "b/", "b/c/",      "b/c/deep.txt"};

TEST_F(ManifestFlow, IntactFolderVerifiesAndIsRecorded) {
    Write(Sign(Plan()));
    EXPECT_EQ(Verify(), 0u);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
    EXPECT_EQ(GetValidEntries(context_), context_->valid);
    // After one verification on a cleared record, the record is exactly that call's status text;
    // separators appear only from the second piece on.
    EXPECT_EQ(std::string(vesk2::base::TelemetryRecord()), context_->statusText);
    EXPECT_EQ(context_->statusText.back(), '}');
}

TEST_F(ManifestFlow, ExtraEntriesFailOnlyWhenAsked) {
    Write(Sign(Plan()));
    WriteFile("a/new.txt", "n");
    WriteFile("unlisted.txt", "beside the signed folders");
    // An extra file alone does not fail the call. The folder that holds it is listed as extra too,
    // while unlisted.txt is not reported, since it lies outside the signed subfolders.
    EXPECT_EQ(Verify(), 0u);
    Outcomes outcomes = Lists();
    EXPECT_EQ(outcomes.extra, (std::set<std::string>{"a/", "a/new.txt"}));
    FailOnExtraEntries(context_);
    EXPECT_EQ(Verify(), VESK2_ERR_EXTRA_FILES);
    // The option changes the code and not the lists: the same entries are found either way.
    EXPECT_EQ(Lists(), outcomes);
}

TEST_F(ManifestFlow, FilesOnlyManifestUnderAllowOnlySignedFolders) {
    Write(Sign(Plan(vesk2::producer::ManifestMode::Files)));
    EXPECT_EQ(Verify(), 0u);
    // A manifest in files mode covers only the files directly in the folder, so both subfolders
    // count as extra, which is still a success without FailOnExtraEntries.
    EXPECT_EQ(Lists(), (Outcomes{{"top.txt"}, {}, {}, {"a/", "b/"}}));
    AllowOnlySignedFolders(context_);
    // The refusal is also printed to standard output, so capturing has to begin before the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Verify(), VESK2_ERR_NOT_SUPPORTED);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Please use folder signing instead."),
              std::string::npos);
    // The refused call leaves the lists empty, although the verification before it had filled them
    // with top.txt, a/ and b/.
    EXPECT_EQ(Lists(), Outcomes{});
    // The option is still set on the same context; a manifest in folder mode passes under it.
    Write(Sign(Plan()));
    EXPECT_EQ(Verify(), 0u);
}

TEST_F(ManifestFlow, MissingSubfolder) {
    Write(Sign(Plan()));
    fs::remove_all(Folder() / "b/c");
    EXPECT_EQ(Verify(), VESK2_ERR_HASH_MISMATCH);
    std::vector<std::string> invalid = bodytest::ListNames(context_->invalid, FolderText());
    // The missing folder is entered twice among the invalid entries. Outcomes holds sets, which
    // would hide the repeat, so the plain list is counted.
    EXPECT_EQ(std::count(invalid.begin(), invalid.end(), "b/c/"), 2);
    // Files below a missing folder are reported one by one as missing.
    EXPECT_EQ(Lists().missing, (std::set<std::string>{"b/c/deep.txt"}));
}

TEST_F(ManifestFlow, IgnoredEntriesAndLetterCase) {
    Write(Sign(Plan()));
    WriteFile("a/two.txt", "changed");
    WriteFile("b/c/new.txt", "n");
    // Ignored names are given relative to the folder. Upper case and, in the next call,
    // backslashes must match as well, on each platform. The context has to exist before an option
    // can be set on it.
    AddIgnoredEntryA(context_ ? context_ : Context(), "A/TWO.TXT");
    AddIgnoredEntry(context_, u"b\\c\\new.txt");
    // From here on the names on disk differ from the signed ones in case only, for a folder as
    // well as for a file inside it.
    fs::rename(Folder() / "b", Folder() / "B");
    fs::rename(Folder() / "B/c/deep.txt", Folder() / "B/c/Deep.TXT");
    // The changed a/two.txt and the added new.txt would each show up if they were not ignored; as
    // ignored entries they appear in none of the lists.
    EXPECT_EQ(Verify(), 0u);
#if defined(_WIN32)
    EXPECT_EQ(Lists(), (Outcomes{{"a/", "a/one.txt", "b/", "b/c/", "b/c/deep.txt"}, {}, {}, {}}));
#else
    // Named as on disk, the names there differing in case.
    EXPECT_EQ(Lists(), (Outcomes{{"a/", "a/one.txt", "B/", "B/c/", "B/c/Deep.TXT"}, {}, {}, {}}));
#endif
}

TEST_F(ManifestFlow, EachVerificationReplacesTheLists) {
    Write(Sign(Plan()));
    WriteFile("a/two.txt", "changed");
    EXPECT_EQ(Verify(), VESK2_ERR_HASH_MISMATCH);
    // Puts back the signed content, so only entries left over from the failed call could keep the
    // lists from matching.
    WriteFile("a/two.txt", "2");
    EXPECT_EQ(Verify(), 0u);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
}

TEST_F(ManifestFlow, FailedReadKeepsTheListsAndIsStillRecorded) {
    std::string bytes = Write(Sign(Plan()));
    ASSERT_EQ(Verify(), 0u);
    std::string first = context_->statusText;
    // The new text is as long as the old one, so the length prefixes still hold and the manifest
    // parses; only the content hash no longer fits.
    bytes.replace(bytes.find("4:tokn"), 6, "4:tokm");
    WriteBytes(bytes);
    EXPECT_EQ(Verify(), VESK2_ERR_HASH_MATCH);
    // The read fails before any entry is checked, so the lists are still those of the first call.
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
    std::string second = context_->statusText;
    // The 14 characters are the comma and space, the quoted word error with its colon and space,
    // the number 32 and the closing brace. 32 is the value of the code returned above.
    EXPECT_EQ(second.substr(second.size() - 14), ", \"error\": 32}");
    // Pieces are joined with a comma and a space, and a failed verification adds its piece like
    // any other.
    EXPECT_EQ(std::string(vesk2::base::TelemetryRecord()), first + ", " + second);

    // A manifest that cannot be read leaves the status text, which is
    // recorded again.
    fs::remove(ManifestPath());
    EXPECT_EQ(Verify(), VESK2_ERR_OPEN_MANIFEST_FILE);
    EXPECT_EQ(context_->statusText, second);
    EXPECT_EQ(std::string(vesk2::base::TelemetryRecord()), first + ", " + second + ", " + second);
    EXPECT_EQ(Lists(), (Outcomes{kAllValid, {}, {}, {}}));
    EXPECT_EQ(VerifyManifest(nullptr, 0, 0), VESK2_ERR_INVALID_PARAM);
}

TEST_F(ManifestFlow, ComparisonsAddUp) {
    Write(Sign(Plan()));
    Context();
    std::string self = ManifestPath().string();
    EXPECT_EQ(CompareManifestA(context_, self.c_str()), 0u);
    // Comparing a manifest with itself finds each signed entry valid.
    EXPECT_EQ(RelativeLists(), (Outcomes{kAllValid, {}, {}, {}}));
    EXPECT_EQ(bodytest::ListNames(context_->valid, "").size(), 6u);

    // The second manifest is signed after these two changes, so it differs from the first in one
    // changed and one added file.
    WriteFile("a/two.txt", "changed");
    WriteFile("b/new.txt", "n");
    fs::path second = dir_ / "second.manifest";
    Write(Sign(Plan()), second);
    EXPECT_EQ(CompareManifest(context_, vesk2::platform::ToUtf16(second.string()).c_str()),
              VESK2_ERR_HASH_MISMATCH);
    // Comparisons add to the lists, unlike verifications. The first gave 6 valid entries; the
    // second adds a/one.txt, b/c/ and b/c/deep.txt, which makes 9.
    EXPECT_EQ(bodytest::ListNames(context_->valid, "").size(), 6u + 3u);
    // A difference also makes the folder around it invalid: a/ because of two.txt, b/ because of
    // new.txt.
    EXPECT_EQ(RelativeLists().invalid, (std::set<std::string>{"a/", "a/two.txt", "b/"}));
    EXPECT_EQ(RelativeLists().extra, (std::set<std::string>{"b/new.txt"}));

    // The comparison records nothing in the telemetry record.
    EXPECT_EQ(std::string(vesk2::base::TelemetryRecord()), "");
    EXPECT_EQ(CompareManifestA(context_, (dir_ / "absent.manifest").string().c_str()),
              VESK2_ERR_OPEN_MANIFEST_FILE);
    EXPECT_EQ(CompareManifestA(context_, nullptr), VESK2_ERR_INVALID_PARAM);
}

// One root.acl that is also the authority of the (revoke updates) lists, a
// stored list, and a manifest carrying a newer list that replaces it.
TEST_F(ManifestFlow, TelemetryOfTheWorkedExampleAndTheStoreUpdate) {
    Sexp tag = vesk2::producer::ParsePlain("(revoke updates)");
    vesk2::producer::AclEntrySpec root;
    root.subject = Root().Public();
    root.propagate = true;
    root.tag = tag;
    std::string acl = vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(root));
    // Overwrites the root.acl of SetUp, so the trusted tag is now (revoke updates). The signing
    // certificate, the manifest and the context below must all use that tag.
    vesk2test::WriteFile(Global() / "acl/root.acl", acl);

    vesk2::producer::Signer authority(Root(), vesk2::producer::SigAlg::Rsa15,
                                      vesk2::producer::HashAlg::Sha256);
    // The lists revoke nothing and differ only in their validity, which is enough to tell an older
    // list from a newer one.
    auto sequence = [&](const char* notBefore, const char* notAfter) {
        vesk2::producer::CrlSequenceSpec plan;
        plan.crl = vesk2::producer::MakeCrl({}, {});
        plan.tag = tag;
        plan.validity = vesk2::producer::Validity{notBefore, notAfter};
        return vesk2::producer::FileEncoding(vesk2::producer::MakeCrlSequence(plan, authority));
    };
    std::string stored = sequence("2025-01-01_00:00:00", "2060-01-01_00:00:00");
    std::string carried = sequence("2025-06-01_00:00:00", "2070-01-01_00:00:00");
    fs::path storedPath = Global() / "cert" / "(revoke updates).crl";
    fs::create_directories(storedPath.parent_path());
    vesk2test::WriteFile(storedPath, stored);

    vesk2::producer::ManifestSpec plan = Plan();
    plan.chain = {SigningCert(tag)};
    plan.tag = tag;
    plan.crls = {vesk2::producer::ReadOne(carried)};
    std::string manifest = Write(Sign(plan));

    Context("(revoke updates)");
    ASSERT_EQ(Verify(), 0u);
    // The entry describes the store as the verification found it: the hash under CRL_present is
    // that of the old stored list, although CRL_updated already counts its replacement. Spaces are
    // part of the comparison, such as the one between the 1 and the comma after ACL_found.
    std::string piece = "\"" + HexSha256(manifest) + "\":{" + "\"ACL_present\": {\"root.acl\": \"" +
                        HexSha256(acl) + "\"}" + ", \"ACL_found\": 1 " + ", " +
                        "\"CRL_present\": {\"(revoke updates).crl\": \"" + HexSha256(stored) +
                        "\" }, " + "\"CRL_updated\": 1" + "}";
    EXPECT_EQ(context_->statusText, piece);
    // The export puts braces around the record and they stay in it, which is why the text after
    // the next verification starts with two.
    EXPECT_EQ(std::string(Vesk2GetTelemetry()), "{" + piece + "}");
    // The carried list replaces the stored file byte for byte in its file encoding.
    EXPECT_EQ(vesk2test::ReadFile(storedPath), carried);

    // The next verification appends its piece after the braces; it lists
    // the stored list as it now is.
    ASSERT_EQ(Verify(), 0u);
    std::string again = context_->statusText;
    EXPECT_NE(again.find("\"(revoke updates).crl\": \"" + HexSha256(carried) + "\""),
              std::string::npos);
    EXPECT_EQ(std::string(Vesk2GetTelemetry()), "{{" + piece + "}, " + again + "}");
}

// Lists carried by manifests whose tags hold characters Windows forbids in
// file names are stored (on Windows under escaped names), and an older
// list carried later is refused: the store protects those tags as any
// other.
TEST_F(ManifestFlow, CarriedListsWithTagsWindowsCannotNameAreStoredAndProtected) {
    vesk2::producer::Signer authority(Root(), vesk2::producer::SigAlg::Rsa15,
                                      vesk2::producer::HashAlg::Sha256);
    for (const char* text : {"(revoke (* set a b))", "(revoke a:b)", "(revoke \"what?\")",
                             "(revoke \"a|b\")", "(revoke \"<x>\")"}) {
        Sexp tag = vesk2::producer::ParsePlain(text);
        vesk2::producer::AclEntrySpec root;
        root.subject = Root().Public();
        root.propagate = true;
        root.tag = tag;
        // The entry grants a single tag, so each round replaces it before signing for the next
        // tag.
        vesk2test::WriteFile(Global() / "acl/root.acl",
                             vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(root)));
        // Writes a manifest carrying an empty list and returns that list's bytes. The end date is
        // fixed, so only the start date makes one list newer than another.
        auto carrying = [&](const char* notBefore) {
            vesk2::producer::CrlSequenceSpec list;
            list.crl = vesk2::producer::MakeCrl({}, {});
            list.tag = tag;
            list.validity = vesk2::producer::Validity{notBefore, "2070-01-01_00:00:00"};
            std::string carried =
                vesk2::producer::FileEncoding(vesk2::producer::MakeCrlSequence(list, authority));
            vesk2::producer::ManifestSpec plan = Plan();
            plan.chain = {SigningCert(tag)};
            plan.tag = tag;
            plan.crls = {vesk2::producer::ReadOne(carried)};
            Write(Sign(plan));
            return carried;
        };
        const fs::path stored = Global() / "cert" / vesk2::producer::CrlFileName(tag);
        const std::string newer = carrying("2025-06-01_00:00:00");
        Context(text);
        EXPECT_EQ(Verify(), 0u) << text;
        EXPECT_TRUE(fs::exists(stored)) << text;
        EXPECT_TRUE(vesk2test::ReadFile(stored) == newer) << text;
        // Replaces the manifest by one whose list starts in January instead of June 2025. The
        // returned bytes are not needed, since the store must keep the newer list.
        carrying("2025-01-01_00:00:00");
        // Refusing the older list is not an error; the verification itself still succeeds.
        EXPECT_EQ(Verify(), 0u) << text;
        EXPECT_TRUE(vesk2test::ReadFile(stored) == newer) << text;
        fs::remove_all(Global() / "cert");
    }
}

}  // namespace

namespace {

// Memory running out anywhere in a verification ends it with a failure (or
// it still succeeds with the whole outcome), never with a wrong success or
// a leak; with hashing workers, an allocation that fails on a worker counts
// as one of the call.
void RunOutOfMemoryEverywhere(Vesk2ManifestContext* context,
                              const std::function<Outcomes()>& lists) {
    // Counts the allocations of one good run. With a count of 3, the loop below runs for n = 0, 1
    // and 2, so each allocation gets its turn to fail.
    vesk2::platform::MemResetCount();
    ASSERT_EQ(VerifyManifest(context, 0, 0), 0u);
    const std::uint64_t needed = vesk2::platform::MemAllocationCount();

    for (std::uint64_t n = 0; n < needed; ++n) {
        vesk2::platform::MemFailAfter(static_cast<std::int64_t>(n));
        std::uint32_t r = VerifyManifest(context, 0, 0);
        // Failing is switched off before anything is checked, so that reading the lists is not hit
        // by it.
        vesk2::platform::MemFailNever();
        // A run that got by without the failed allocation must still have the complete lists; a
        // shortened one would be a wrong success.
        if (r == 0) {
            EXPECT_EQ(lists(), (Outcomes{kAllValid, {}, {}, {}})) << "after " << n;
        } else {
            EXPECT_EQ(r, VESK2_ERR_MEM_ALLOC) << "after " << n;
        }
    }
    // The context must remain usable after all the failed runs.
    EXPECT_EQ(VerifyManifest(context, 0, 0), 0u);
    EXPECT_EQ(lists(), (Outcomes{kAllValid, {}, {}, {}}));
}

TEST_F(ManifestFlow, MemoryRunningOutAnywhere) {
    Write(Sign(Plan()));
    // Made before the counting starts, so that only allocations of the verification are made to
    // fail.
    Context();
    RunOutOfMemoryEverywhere(context_, [&] { return Lists(); });
}

TEST_F(ManifestFlow, MemoryRunningOutAnywhereOnFourThreads) {
    Write(Sign(Plan()));
    Context();
    SetVerifyThreads(context_, 4);
    RunOutOfMemoryEverywhere(context_, [&] { return Lists(); });
}

}  // namespace

namespace {

TEST_F(ManifestFlow, MemoryRunningOutInAComparison) {
    Write(Sign(Plan()));
    Context();
    const std::string self = ManifestPath().string();
    vesk2::platform::MemResetCount();
    ASSERT_EQ(CompareManifestA(context_, self.c_str()), 0u);
    const std::uint64_t needed = vesk2::platform::MemAllocationCount();
    for (std::uint64_t n = 0; n < needed; ++n) {
        vesk2::platform::MemFailAfter(static_cast<std::int64_t>(n));
        // The code is not looked at here. What counts is that each interrupted comparison returns
        // and leaves a context that still works.
        CompareManifestA(context_, self.c_str());
        vesk2::platform::MemFailNever();
    }
    // Comparisons add up, so the entries of the measured run and of the interrupted ones must go
    // before the lists can be checked exactly.
    context_->ClearOutcomes();
    EXPECT_EQ(CompareManifestA(context_, self.c_str()), 0u);
    EXPECT_EQ(RelativeLists(), (Outcomes{kAllValid, {}, {}, {}}));
}

}  // namespace

namespace {

// Each pair holds the running totals of one call, files first and bytes second.
struct Seen {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

void Note(void* user, std::uint64_t files, std::uint64_t bytes) {
    static_cast<Seen*>(user)->calls.emplace_back(files, bytes);
}

// The progress callback hears of each checked file with the running totals
// of files and bytes; a changed file counts as checked too, and a cleared
// callback hears nothing.
TEST_F(ManifestFlow, ProgressCallbackCountsFilesAndBytes) {
    Write(Sign(Plan()));
    WriteFile("a/one.txt", "changed!");
    Context();
    Seen seen;
    EXPECT_EQ(SetProgressCallback(context_, Note, &seen), 0u);
    EXPECT_EQ(SetProgressCallback(nullptr, Note, &seen), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(Verify(), std::uint32_t(VESK2_ERR_HASH_MISMATCH));
    ASSERT_EQ(seen.calls.size(), 3u);  // a/one.txt, a/two.txt, b/c/deep.txt
    // The sizes are taken after the change, so the changed file counts with its present length and
    // not with the signed one.
    std::uint64_t bytes = 0;
    for (const char* file : {"a/one.txt", "a/two.txt", "b/c/deep.txt"})
        bytes += fs::file_size(Folder() / file);
    EXPECT_EQ(seen.calls.back(), std::make_pair(std::uint64_t(3), bytes));
    for (std::size_t i = 0; i < seen.calls.size(); ++i) EXPECT_EQ(seen.calls[i].first, i + 1);

    // Passing no callback is how one is removed; the user pointer given with it does not matter.
    EXPECT_EQ(SetProgressCallback(context_, nullptr, &seen), 0u);
    seen.calls.clear();
    Verify();
    EXPECT_TRUE(seen.calls.empty());
}

// With hashing workers the callback still hears from the calling thread
// only, the same calls in the same order as on one thread.
TEST_F(ManifestFlow, ProgressOnWorkerThreadsIsToldLikeOnOne) {
    Write(Sign(Plan()));
    WriteFile("a/two.txt", "changed as well");
    Context();
    // The object is made on the test's thread, so caller is the thread that will also call the
    // verification.
    struct Heard {
        Seen seen;
        bool otherThread = false;
        std::thread::id caller = std::this_thread::get_id();
    };
    // The lambda captures nothing, so it can serve as a plain function pointer; its state comes in
    // through the user pointer.
    auto note = [](void* user, std::uint64_t files, std::uint64_t bytes) {
        auto* heard = static_cast<Heard*>(user);
        heard->seen.calls.emplace_back(files, bytes);
        if (std::this_thread::get_id() != heard->caller) heard->otherThread = true;
    };
    Heard one, four;
    ASSERT_EQ(SetProgressCallback(context_, note, &one), 0u);
    EXPECT_EQ(Verify(), std::uint32_t(VESK2_ERR_HASH_MISMATCH));
    SetVerifyThreads(context_, 4);
    ASSERT_EQ(SetProgressCallback(context_, note, &four), 0u);
    EXPECT_EQ(Verify(), std::uint32_t(VESK2_ERR_HASH_MISMATCH));
    EXPECT_EQ(one.seen.calls.size(), 3u);
    // Comparing the vectors compares the order as well, so the totals must grow in the same steps
    // whichever worker finishes first.
    EXPECT_EQ(four.seen.calls, one.seen.calls);
    EXPECT_FALSE(four.otherThread);
}

}  // namespace
