// SPDX-License-Identifier: Apache-2.0
// The ACL store: entry files, the import of the global and extra folders and
// its statistics piece, and the tag of a reduced ACL.
#include <string>
#include <vector>

#include "base/dir_list.h"
#include "base/text_routines.h"
#include "log_watch.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "sexp/time_stamp.h"
#include "stores/acl_entry.h"
#include "support/byte_source.h"
#include "support/trust_store.h"
#include "trust_fixture.h"

namespace storetest {
namespace {

using vesk2::sexp::SExpression;
using vesk2::stores::AclEntry;

// The store functions take char16_t names while fs::path gives narrow text, so paths are converted
// here first. The result is a temporary: a c_str() taken from it directly is valid just to the end
// of that full expression.
std::u16string Wide(const fs::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

// The digest covers the bytes of the file on disk, not the parsed entry, so the expected
// statistics match only if the import hashes the file as stored.
std::string Hex(const fs::path& file) {
    return vesk2::producer::Hex(vesk2::producer::FileSha256(file));
}

// The names of a folder's "*.acl" files in the order the listing gives them.
std::vector<std::string> ListingOrder(const fs::path& folder) {
    std::vector<std::string> names;
    vesk2::base::DirList listing = nullptr;
    // A folder that cannot be opened gives the same empty result as one without matching files, so
    // a test that relies on the names must check how many came back.
    if (vesk2::base::DirListOpen(&listing, Wide(folder).c_str(), u"*.acl") != 0) return names;
    while (const char16_t* name = vesk2::base::DirListNext(listing, false)) {
        names.push_back(vesk2::platform::ToUtf8(name));
    }
    vesk2::base::DirListClose(&listing);
    return names;
}

// The "ACL_present" piece of a folder whose files all import.
std::string PresentPiece(const fs::path& folder) {
    // Builds the text by hand from the same listing the import walks, since the directory order is
    // not fixed. Files a.acl and b.acl, listed in that order, give "ACL_present": {"a.acl":
    // "<digest>", "b.acl": "<digest>"}.
    std::string items;
    for (const std::string& name : ListingOrder(folder)) {
        if (!items.empty()) items += ", ";
        items += "\"" + name + "\": \"" + Hex(folder / name) + "\"";
    }
    return "\"ACL_present\": {" + items + "}";
}

vesk2::producer::AclEntrySpec EntryFor(const vesk2::producer::PrivateKey& key,
                                       std::string_view tag) {
    return vesk2test::TrustEntry(key, Tag(tag), false);
}

vesk2::platform::Result ParseBytes(AclEntry* entry, const std::string& bytes) {
    // The source is a local object, so the entry has to take what it needs from the bytes before
    // ParseEntry returns.
    vesk2test::ByteSource source(bytes);
    return entry->ParseEntry(source.In());
}

// Fixture for the folder import. Its Import fills a root list and appends to a statistics text.
// The tests call it repeatedly with one Ref, which works because Out() hands over an empty slot: a
// slot that is already filled is refused with VESK2_ERR_INVALID_PARAM.
class AclStoreTest : public StoreTest {
  protected:
    vesk2::platform::Result Import(Ref<SExpression>* root, std::string* piece,
                                   const fs::path& extra = {}) {
        // The converted text needs a name of its own so that the pointer passed below stays valid
        // during the call. An empty path becomes a null pointer, which stands for no extra folder,
        // and not an empty string.
        std::u16string extraText = Wide(extra);
        return AclEntry::Import(root->Out(), nullptr, piece,
                                extra.empty() ? nullptr : extraText.c_str());
    }
};

TEST_F(AclStoreTest, TwoEntryFilesImportInListingOrderWithTheirDigests) {
    WriteAcl("root.acl", EntryFor(RootKey(), "(install)"));
    WriteAcl("second.acl", EntryFor(MiddleKey(), "(update)"));

    Ref<SExpression> root;
    // The text starts non-empty to show that Import appends to the piece and leaves what was there
    // before it.
    std::string piece = "before ";
    ASSERT_EQ(Import(&root, &piece), vesk2::platform::kOk);
    EXPECT_EQ(piece, "before " + PresentPiece(AclFolder()) + ", \"ACL_found\": 1 ");

    // The list's name is an element too: "acl" plus two entries makes 3.
    ASSERT_EQ(root->Count(), 3u);
    EXPECT_TRUE(root->HasName("acl"));
    std::vector<std::string> order = ListingOrder(AclFolder());
    std::size_t i = 0;
    // The walk starts at the second node because the first one is the name "acl", which is no
    // AclEntry. Index i then runs in step with the listing, so order[0] belongs to the first
    // entry.
    for (vesk2::sexp::ChildNode* node = root->FirstNode()->next; node; node = node->next, ++i) {
        auto* entry = dynamic_cast<AclEntry*>(node->element);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(vesk2::platform::ToUtf8(entry->StoreFile()), (AclFolder() / order[i]).string());
    }
}

TEST_F(AclStoreTest, ImportStatusFollowsTheLastListedFile) {
    // The two files are first created empty just to learn their listing order. The good and bad
    // contents are then given out by position, so the test holds whichever name the file system
    // lists first.
    vesk2test::WriteFile(AclFolder() / "a.acl", "");
    vesk2test::WriteFile(AclFolder() / "b.acl", "");
    std::vector<std::string> order = ListingOrder(AclFolder());
    ASSERT_EQ(order.size(), 2u);
    const std::string valid =
        vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(EntryFor(RootKey(), "(x)")));

    // Malformed last file: the folder fails although its first file was read.
    vesk2test::WriteFile(AclFolder() / order[0], valid);
    // The text stops inside the subject, with its lists still open, so the parser runs out of
    // input in the middle of an entry.
    vesk2test::WriteFile(AclFolder() / order[1], "(5:entry(7:subject(4:junk");
    Ref<SExpression> root;
    std::string piece;
    LogWatch log;
    EXPECT_EQ(Import(&root, &piece), VESK2_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(log.Saw("KvVesk2::AclEntry::Import: acl entries not found"));
    // The entry read from the first file is dropped along with its digest: after the failure
    // neither the root nor the piece shows a partial result.
    EXPECT_EQ(root.Get(), nullptr);
    EXPECT_EQ(piece, "");

    // Malformed first file: skipped, the last one decides.
    vesk2test::WriteFile(AclFolder() / order[0], "garbage");
    vesk2test::WriteFile(AclFolder() / order[1], valid);
    ASSERT_EQ(Import(&root, &piece), vesk2::platform::kOk);
    // The name "acl" and the one entry that parsed. The skipped file is missing from the
    // statistics as well.
    EXPECT_EQ(root->Count(), 2u);
    EXPECT_EQ(piece, "\"ACL_present\": {\"" + order[1] + "\": \"" + Hex(AclFolder() / order[1]) +
                         "\"}, \"ACL_found\": 1 ");
}

TEST_F(AclStoreTest, ExtraFolderPieces) {
    WriteAcl("root.acl", EntryFor(RootKey(), "(install)"));

    // A missing extra folder: "ACL_found" 0, yet the global entries hold.
    Ref<SExpression> root;
    std::string piece;
    ASSERT_EQ(Import(&root, &piece, Folder("no-such-folder")), vesk2::platform::kOk);
    // With a missing extra folder the whole piece is the "ACL_found" part. The digests of the
    // global files are not reported, although their entries are in the root.
    EXPECT_EQ(piece, "\"ACL_found\": 0 }");
    EXPECT_EQ(root->Count(), 2u);

    // Both folders valid: global piece, extra piece, then "ACL_found" 1.
    WriteAcl("extra.acl", EntryFor(OtherKey(), "(extra)"), Folder("extra"));
    piece.clear();
    ASSERT_EQ(Import(&root, &piece, Folder("extra")), vesk2::platform::kOk);
    EXPECT_EQ(piece, PresentPiece(AclFolder()) + ", " + PresentPiece(Folder("extra")) +
                         ", \"ACL_found\": 1 ");
    // The name, one global entry and one extra entry. Both folders end up in a single list.
    EXPECT_EQ(root->Count(), 3u);

    // Only the extra folder holds entries: the global failure is forgiven.
    fs::remove_all(AclFolder());
    piece.clear();
    ASSERT_EQ(Import(&root, &piece, Folder("extra")), vesk2::platform::kOk);
    EXPECT_EQ(root->Count(), 2u);
}

TEST_F(AclStoreTest, NothingImportedGivesFileNotFound) {
    Ref<SExpression> root;
    std::string piece;
    EXPECT_EQ(Import(&root, &piece), VESK2_ERR_FILE_NOT_FOUND);  // no acl folder at all
    fs::create_directories(AclFolder());
    EXPECT_EQ(Import(&root, &piece), VESK2_ERR_FILE_NOT_FOUND);  // an empty one
    fs::create_directories(Folder("empty"));
    EXPECT_EQ(Import(&root, &piece, Folder("empty")), VESK2_ERR_FILE_NOT_FOUND);
    // The piece was not cleared between the three calls, so this exact match also shows that the
    // first two failures, which had no extra folder, added nothing.
    EXPECT_EQ(piece, "\"ACL_found\": 0 }");

    Ref<SExpression> held = ToList(Tag("(x)"));
    // A borrowed pointer to a list that the Ref still owns. It is there to make the output slot
    // non-null, which Import must refuse instead of overwriting the list.
    SExpression* taken = held.Get();
    EXPECT_EQ(AclEntry::Import(&taken, nullptr, nullptr, nullptr), VESK2_ERR_INVALID_PARAM);
}

TEST_F(AclStoreTest, EntryFieldsAndCanonicalForm) {
    vesk2::producer::AclEntrySpec plan = EntryFor(RootKey(), "(revoke updates)");
    plan.propagate = true;
    plan.validity = vesk2::producer::Validity{"2020-01-01_00:00:00", "2090-01-01_00:00:00"};
    plan.generation = 7;
    plan.comment = "the root";
    const Sexp made = vesk2::producer::MakeAclEntry(plan);

    Ref<AclEntry> entry(new AclEntry(nullptr));
    ASSERT_EQ(ParseBytes(entry.Get(), vesk2::producer::FileEncoding(made)), vesk2::platform::kOk);
    EXPECT_NE(entry->Version(), nullptr);
    EXPECT_NE(entry->EntrySubject(), nullptr);
    EXPECT_EQ(entry->Propagate(), 1);
    ASSERT_NE(entry->Tag(), nullptr);
    EXPECT_TRUE(entry->Tag()->Equals(ToList(Tag("(revoke updates)")).Get()));
    ASSERT_NE(entry->NotBefore(), nullptr);
    ASSERT_NE(entry->NotAfter(), nullptr);
    // Compares a fixed 19 bytes, the length of "2090-01-01_00:00:00" (10 for the date, 1 for the
    // underscore, 8 for the time), and so does not depend on a terminator after the data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->NotAfter()->Data()), 19),
              "2090-01-01_00:00:00");
    EXPECT_EQ(entry->Generation(), 7);
    ASSERT_NE(entry->Comment(), nullptr);

    // ToCanonical allocates the buffer and the caller gives it back with MemFree. The length is
    // needed to build the string, as canonical bytes may contain zeros. Equality with the
    // producer's encoding shows that no field was lost or reordered in parsing.
    std::uint8_t* canonical = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(entry->ToCanonical(&canonical, &length), vesk2::platform::kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(canonical), length),
              vesk2::producer::Canonical(made));
    vesk2::platform::MemFree(canonical);
}

TEST_F(AclStoreTest, EntryForms) {
    // The encoded public key is spliced into handwritten entries. A number before a colon is the
    // byte length of the atom after it, as in 5:entry, so edits to these texts must keep the
    // numbers right.
    const std::string key = vesk2::producer::FileEncoding(RootKey().Public());
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t result;
    } cases[] = {
        {"ends after its tag", "(5:entry(7:subject" + key + ")(3:tag(1:x)))", 0},
        {"without version", "(5:entry(7:subject" + key + ")(9:propagate)(3:tag)(5:valid))", 0},
        {"version 1", "(5:entry(7:version1:1)(7:subject" + key + ")(3:tag))", 0},
        {"version 2", "(5:entry(7:version1:2)(7:subject" + key + ")(3:tag))",
         VESK2_ERR_INVALID_DATA},
        {"subject neither key nor hash", "(5:entry(7:subject(3:foo))(3:tag))", VESK2_ERR_PRINCIPAL},
        {"no tag", "(5:entry(7:subject" + key + "))", VESK2_ERR_INVALID_DATA},
        {"comment before validity", "(5:entry(7:subject" + key + ")(3:tag)(7:comment1:c)(5:valid))",
         6},
        {"cut short", "(5:entry(7:subject" + key + ")(3:tag)(5:valid", VESK2_ERR_FILE_OPEN},
        {"not an entry", "(4:cert)", VESK2_ERR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        // A fresh entry for each case, so that fields left by a failed parse cannot influence the
        // next one.
        Ref<AclEntry> entry(new AclEntry(nullptr));
        EXPECT_EQ(ParseBytes(entry.Get(), c.bytes).Code(), c.result) << c.what;
    }
}

TEST_F(AclStoreTest, LoadFileByNameAndByPath) {
    WriteAcl("root.acl", EntryFor(RootKey(), "(install)"));
    Ref<AclEntry> byName(new AclEntry(nullptr));
    // A bare name is completed with the ACL folder and the ".acl" extension, as the stored path
    // below shows. A full path is taken as it is.
    ASSERT_EQ(byName->LoadFile(u"root"), vesk2::platform::kOk);
    EXPECT_EQ(vesk2::platform::ToUtf8(byName->StoreFile()), (AclFolder() / "root.acl").string());

    Ref<AclEntry> byPath(new AclEntry(nullptr));
    EXPECT_EQ(byPath->LoadFile(Wide(AclFolder() / "root.acl").c_str()), vesk2::platform::kOk);
    Ref<AclEntry> missing(new AclEntry(nullptr));
    EXPECT_EQ(missing->LoadFile(u"absent"), VESK2_ERR_FILE_OPEN);
    EXPECT_EQ(missing->LoadFile(nullptr), VESK2_ERR_INVALID_PARAM);

    // Larger than 1 MiB: not read.
    std::string big =
        vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(EntryFor(RootKey(), "(x)")));
    // 0x100001 is 1048577, one byte above 1 MiB (1048576). The valid entry stays intact at the
    // front and spaces fill the rest.
    big.resize(0x100001, ' ');
    vesk2test::WriteFile(AclFolder() / "big.acl", big);
    Ref<AclEntry> large(new AclEntry(nullptr));
    EXPECT_EQ(large->LoadFile(u"big.acl"), VESK2_ERR_FILE_OPEN);
}

// GetAclTag works on ACL text in memory, without any folder. The second case has a further, empty
// entry that would not parse as a complete one, yet the result is the tag of the first.
TEST(GetAclTagTest, ReadsTheFirstEntrysTag) {
    const std::string key = vesk2::producer::Canonical(RootKey().Public());
    struct Case {
        const char* what;
        std::string text;
        std::uint32_t result;
        const char* tag;
    } cases[] = {
        {"plain", "(3:acl(5:entry(7:subject" + key + ")(3:tag(1:a))))", 0, "(tag (a))"},
        {"propagate", "(3:acl(5:entry(7:subject" + key + ")(9:propagate)(3:tag(1:b)))(5:entry))", 0,
         "(tag (b))"},
        {"validity after the tag",
         "(3:acl(5:entry(7:subject" + key +
             ")(3:tag(1:c))(5:valid(9:not-after19:2090-01-01_00:00:00))))",
         0, "(tag (c))"},
        {"not an acl", "(3:xyz(5:entry", VESK2_ERR_UNEXPECTED_CHAR, nullptr},
        {"cut short", "(3:acl(5:en", VESK2_ERR_BUFFER_OVERFLOW, nullptr},
    };
    for (const Case& c : cases) {
        Ref<SExpression> tag;
        EXPECT_EQ(vesk2::stores::GetAclTag(tag.Out(), c.text.data(),
                                           static_cast<std::uint32_t>(c.text.size()), nullptr)
                      .Code(),
                  c.result)
            << c.what;
        // A null tag marks the failing cases, where the result code alone is checked.
        if (c.tag) {
            ASSERT_NE(tag.Get(), nullptr) << c.what;
            vesk2::base::NarrowText text(tag->GetTagText(nullptr));
            EXPECT_STREQ(text.get(), c.tag) << c.what;
        }
    }
    Ref<SExpression> tag;
    // Null text with a length and text with length zero are both refused as parameters, and not
    // reported as input that is cut short.
    EXPECT_EQ(vesk2::stores::GetAclTag(tag.Out(), nullptr, 5, nullptr), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(vesk2::stores::GetAclTag(tag.Out(), "(3:acl", 0, nullptr), VESK2_ERR_INVALID_PARAM);
}

}  // namespace
}  // namespace storetest
