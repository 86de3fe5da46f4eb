// SPDX-License-Identifier: Apache-2.0
// Who can change the trust material: the folders and files the library
// makes keep their modes whatever the umask, and store folders or files that
// another user could change are not read.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "log_watch.h"
#include "platform/lock_file.h"
#include "platform/memory.h"
#include "platform/named_mutex.h"
#include "platform/text.h"
#include "spki/subject.h"
#include "stores/acl_entry.h"
#include "stores/cert_sequence.h"
#include "stores/crl_sequence.h"
#include "stores/store_directories.h"
#include "stores/store_paths.h"
#include "support/other_user.h"
#include "support/trust_store.h"
#include "trust_fixture.h"
#include "vesk2.h"

namespace storetest {
namespace {

using vesk2::sexp::SExpression;
using vesk2::stores::AclEntry;

// The trust entries and the revocation lists in these tests carry this same tag, so the imported
// ACL covers the lists handed to UpdateStore.
const Sexp kUpdates = Tag("(revoke updates)");

std::u16string Wide(const fs::path& path) {
    return vesk2::platform::ToUtf16(path.string());
}

// The mask keeps the setuid, setgid and sticky bits besides the permissions. A failed stat gives
// 0xFFFF, which is above 07777 and so cannot equal an expected mode.
unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

// The known folders of this test, in place of the platform's.
fs::path g_commonFolder, g_userFolder;
// Each folder other than CommonAppData gets the user folder, and the lookup always succeeds. The
// paths come from globals because the signature has no room for a context argument.
bool TestKnownFolders(vesk2::platform::KnownFolder folder, std::u16string* path, bool) {
    *path =
        Wide(folder == vesk2::platform::KnownFolder::CommonAppData ? g_commonFolder : g_userFolder);
    return true;
}

// The subjects the imported ACL trusts, as canonical texts of their keys.
bool Trusts(const SExpression* acl, const vesk2::producer::PrivateKey& key) {
    Ref<SExpression> wanted = ToList(key.Public());
    // Starts at the second child, as the first is not an entry. The list must therefore have at
    // least one child, or FirstNode()->next has nothing to follow.
    for (vesk2::sexp::ChildNode* node = acl->FirstNode()->next; node; node = node->next) {
        // Children of another type give null from the cast and are passed over, as are entries
        // without a subject.
        const auto* entry = dynamic_cast<const AclEntry*>(node->element);
        if (entry && entry->EntrySubject() && entry->EntrySubject()->Equals(wanted.Get())) {
            return true;
        }
    }
    return false;
}

bool SawLineWith(const LogWatch& log, const std::string& part) {
    for (const std::string& text : log.Texts()) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// The store directories resolved from known folders below the test's
// folder, with the umask 000 of a careless administrator.
class PermissiveUmaskTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Both variables are taken out of the environment so that the directories come from the
        // known folders. An unset variable is remembered as nullopt, which differs from one set to
        // an empty string.
        for (const char* name : {"VESK2_GLOBAL", "VESK2_HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        g_commonFolder = Folder("common");
        g_userFolder = Folder("user");
        // Made before the umask is cleared, so the mode 0 mask applies to what the tests and the
        // library create later, not to these two parents.
        fs::create_directories(g_commonFolder);
        fs::create_directories(g_userFolder);
        vesk2::stores::SetKnownFolderLookup(TestKnownFolders);
        // Comes after the new lookup is in place, so the next request for a directory resolves it
        // through TestKnownFolders instead of reusing an earlier result.
        vesk2test::ResetStoreDirectories();
        umask_ = umask(0);
    }
    // The umask goes back first, so that the rest of the cleanup and later tests do not run with
    // it cleared. The base class is torn down last, in reverse of SetUp.
    void TearDown() override {
        umask(umask_);
        vesk2::stores::SetKnownFolderLookup(nullptr);
        // Must keep the order used in SetUp, since saved_ is matched by position. A variable that
        // was unset before stays unset.
        const char* names[] = {"VESK2_GLOBAL", "VESK2_HOME"};
        for (std::size_t i = 0; i < 2; ++i) {
            if (saved_[i]) setenv(names[i], saved_[i]->c_str(), 1);
        }
        StoreTest::TearDown();
    }
    fs::path ResolvedGlobal() const {
        return vesk2::platform::ToUtf8(vesk2::stores::GetGlobalDirectory());
    }
    fs::path ResolvedHome() const {
        return vesk2::platform::ToUtf8(vesk2::stores::GetHomeDirectory());
    }
    // Makes the store folders as a store operation does.
    void MakeStoreFolders() {
        for (auto [folder, location] : {std::pair{u"acl", vesk2::sexp::StoreLocation::Global},
                                        std::pair{u"cert", vesk2::sexp::StoreLocation::Global},
                                        std::pair{u"cert", vesk2::sexp::StoreLocation::Home}}) {
            // The path itself is not needed: the call is made for the folders it creates on the
            // way. The returned buffer belongs to the caller and is released with MemFree.
            vesk2::platform::MemFree(vesk2::stores::CalcPath(
                folder, u".x", u"x", static_cast<std::uint32_t>(location), nullptr));
        }
    }

  private:
    std::vector<std::optional<std::string>> saved_;
    mode_t umask_ = 022;
};

TEST_F(PermissiveUmaskTest, FoldersAndStoredListsKeepTheirModes) {
    ASSERT_EQ(ResolvedGlobal(), g_commonFolder / "Kavrin" / "Vesk2");
    ASSERT_EQ(ResolvedHome(), g_userFolder / "Kavrin" / "Vesk2");
    MakeStoreFolders();
    // With a umask of 0, a folder created with 0777 would keep 0777, so these values must come
    // from the library itself. The global side is readable by others, while the home side is
    // closed to them from its topmost folder down.
    struct Expected {
        fs::path path;
        unsigned mode;
    } folders[] = {
        {g_commonFolder / "Kavrin", 0755}, {ResolvedGlobal(), 0755},
        {ResolvedGlobal() / "acl", 0755},  {ResolvedGlobal() / "cert", 0755},
        {g_userFolder / "Kavrin", 0700},   {ResolvedHome(), 0700},
        {ResolvedHome() / "cert", 0700},
    };
    for (const Expected& e : folders) EXPECT_EQ(ModeOf(e.path), e.mode) << e.path;

    // A list the store takes in is written 0644.
    WriteAcl("root.acl", vesk2test::TrustEntry(RootKey(), kUpdates, false),
             ResolvedGlobal() / "acl");
    // The helper's file is also created under the cleared umask. Its mode is fixed by hand because
    // an entry file that others may write is refused by the import below.
    fs::permissions(ResolvedGlobal() / "acl" / "root.acl", fs::perms(0644));
    Ref<SExpression> acl;
    ASSERT_EQ(AclEntry::Import(acl.Out(), nullptr, nullptr, nullptr), vesk2::platform::kOk);
    // The list runs from yesterday to three days ahead, so it is current when UpdateStore judges
    // it.
    const Sexp list = Sequence(kUpdates, Day(-1), Day(3));
    ASSERT_EQ(ToSequence(list)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    // A file created with 0666 would keep that mode under this umask, so 0644 shows that the mode
    // was chosen on purpose.
    EXPECT_EQ(ModeOf(vesk2test::StoredSequencePath(ResolvedGlobal() / "cert", list)), 0644u);
}

TEST_F(PermissiveUmaskTest, AnotherUserCannotAddATrustedEntry) {
    vesk2test::OtherUser other;
    std::string why;
    if (!vesk2test::FindOtherUser(&other, &why)) GTEST_SKIP() << why;
    MakeStoreFolders();
    const fs::path acl = ResolvedGlobal() / "acl";
    WriteAcl("root.acl", vesk2test::TrustEntry(RootKey(), Tag("(install)"), false), acl);
    fs::permissions(acl / "root.acl", fs::perms(0644));
    // The other user can reach the store, as on a real machine.
    for (fs::path p = acl.parent_path(); p != vesk2test::IsolatedRoot().parent_path();
         p = p.parent_path()) {
        chmod(p.c_str(), ModeOf(p) | 0111);
    }
    // A complete, well-formed entry for the other key, so if the file did get written, the import
    // could take it in and the last check would notice.
    const std::string theirs = vesk2::producer::FileEncoding(
        vesk2::producer::MakeAclEntry(vesk2test::TrustEntry(OtherKey(), Tag("(install)"), true)));
    const std::string target = (acl / "zz.acl").string();
    // The callback gives 1 when the file could be created and 0 when the open was refused. Its
    // path and contents are prepared beforehand, so it has nothing but the write left to do.
    const int dropped = vesk2test::RunAsOtherUser(other, [&] {
        FILE* file = std::fopen(target.c_str(), "wb");
        if (!file) return 0;
        std::fwrite(theirs.data(), 1, theirs.size(), file);
        std::fclose(file);
        return 1;
    });
    EXPECT_EQ(dropped, 0) << "the other user could write into the ACL folder";

    Ref<SExpression> root;
    ASSERT_EQ(AclEntry::Import(root.Out(), nullptr, nullptr, nullptr), vesk2::platform::kOk);
    // Finding the root key shows that the folder really was read; the absence of the other key
    // would mean little without it.
    EXPECT_TRUE(Trusts(root.Get(), RootKey()));
    EXPECT_FALSE(Trusts(root.Get(), OtherKey()));
}

// Store folders and files made by an older version, or changed by hand, that
// another user could change: never read, and each named in the log.
class ExposedStoreTest : public StoreTest {};

TEST_F(ExposedStoreTest, AclEntriesAreReadOnlyFromProtectedFoldersAndFiles) {
    vesk2test::OtherUser other;
    std::string noOtherUser;
    // Without a second user just the two ownership cases are left out, and the mode cases still
    // run.
    const bool haveOther = vesk2test::FindOtherUser(&other, &noOtherUser);
    enum Part { kGlobal, kAclFolder, kEntryFile };
    // Each case spoils one thing. Group write access counts as much as write access for all. The
    // sticky bit does not help, because it limits deleting and renaming but still lets anyone add
    // a file. A writable global directory matters because the ACL folder inside it could be
    // swapped for another.
    struct Case {
        const char* what;
        Part part;
        unsigned mode;  // 0: owned by the other user
    } cases[] = {
        {"an ACL folder anyone may write", kAclFolder, 0777},
        {"an ACL folder its group may write", kAclFolder, 0775},
        {"a sticky ACL folder anyone may write", kAclFolder, 01777},
        {"a global directory anyone may write", kGlobal, 0777},
        {"an entry file anyone may write", kEntryFile, 0666},
        {"an entry file its group may write", kEntryFile, 0664},
        {"an ACL folder of another user", kAclFolder, 0},
        {"an entry file of another user", kEntryFile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == 0 && !haveOther) continue;
        // Starts each case from a new tree, since the previous one left a changed mode or owner
        // behind.
        fs::remove_all(Global());
        WriteAcl("root.acl", vesk2test::TrustEntry(RootKey(), Tag("(install)"), false));
        // Set explicitly so that the starting state does not depend on the umask the tests are run
        // with.
        fs::permissions(Global(), fs::perms(0755));
        fs::permissions(AclFolder(), fs::perms(0755));
        fs::permissions(AclFolder() / "root.acl", fs::perms(0644));
        Ref<SExpression> trusted;
        // The import must work before the change, so the failure after it can be put down to that
        // one change.
        ASSERT_EQ(AclEntry::Import(trusted.Out(), nullptr, nullptr, nullptr), vesk2::platform::kOk);

        const fs::path damaged = c.part == kGlobal      ? Global()
                                 : c.part == kAclFolder ? AclFolder()
                                                        : AclFolder() / "root.acl";
        if (c.mode == 0) {
            ASSERT_EQ(chown(damaged.c_str(), other.uid, other.gid), 0);
        } else {
            ASSERT_EQ(chmod(damaged.c_str(), c.mode), 0);
        }
        // Created after the successful import, so the line looked for below belongs to the refused
        // one.
        LogWatch log;
        Ref<SExpression> root;
        std::string piece;
        EXPECT_EQ(AclEntry::Import(root.Out(), nullptr, &piece, nullptr), VESK2_ERR_FILE_NOT_FOUND);
        EXPECT_EQ(root.Get(), nullptr);
        // The line must name the part that was changed. For a writable global directory that is
        // the directory itself, not the ACL folder or the entry in it.
        EXPECT_TRUE(
            SawLineWith(log, "KvVesk2::AclEntry::Import: " + damaged.string() + " is not used: "));

        // The same folder given as the extra ACL folder.
        if (c.part != kGlobal) {
            // The ordinary store is still refused as well, so neither source offers an entry and
            // the result is the same error.
            const std::u16string extra = Wide(AclFolder());
            EXPECT_EQ(AclEntry::Import(root.Out(), nullptr, &piece, extra.c_str()),
                      VESK2_ERR_FILE_NOT_FOUND);
        }
    }
}

TEST_F(ExposedStoreTest, StoredListsAndCertificatesAreReadOnlyFromProtectedFolders) {
    TrustKey("root.acl", RootKey(), kUpdates);
    const fs::path stored = StoreSequence(Sequence(kUpdates, Day(-1), Day(3)));
    const fs::path certFile = Home() / "cert" / "mine.cert";
    // The certificate is built twice with the same arguments, once to be stored and once to be
    // signed. The two must stay identical, or the signature would not match the stored
    // certificate.
    vesk2test::WriteFile(certFile, vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(
                                       {{{CertOf(RootKey(), LeafKey().Public(), Tag("(install)")),
                                          vesk2::producer::Signer(RootKey()).Sign(CertOf(
                                              RootKey(), LeafKey().Public(), Tag("(install)")))},
                                         "owner"}})));
    // All folders and both files begin with modes that the library accepts, so each case below has
    // a single cause.
    for (const fs::path& p : {Global(), CertFolder(), Home(), Home() / "cert"}) {
        fs::permissions(p, fs::perms(0755));
    }
    fs::permissions(stored, fs::perms(0644));
    fs::permissions(certFile, fs::perms(0644));
    Ref<SExpression> acl = ImportAcl();
    // Importing the lists is expected to succeed even when a stored list is refused; the refusal
    // shows in the count. A missing result gives 0xFFFFFFFF, so it cannot pass for an empty list.
    auto storedLists = [&] {
        Ref<SExpression> lists;
        EXPECT_EQ(vesk2::stores::CrlSequence::ImportStore(lists.Out(), acl.Get(), nullptr, nullptr),
                  vesk2::platform::kOk);
        return lists ? lists->Count() : 0xFFFFFFFFu;
    };
    auto loadCert = [&] {
        Ref<vesk2::stores::CertSequence> sequence;
        return vesk2::stores::LoadCertFile(sequence.Out(), u"mine", vesk2::sexp::kLocationHome,
                                           nullptr);
    };
    // The record export reads the stored list by its bare name.
    auto readRecord = [&] {
        // Starts as null so that Vesk2CrlFree below has a defined value to work with on a failed
        // read too.
        Vesk2CrlRecord* record = nullptr;
        const std::uint32_t code =
            Vesk2CrlReadA(&record, stored.filename().string().c_str(), nullptr);
        Vesk2CrlFree(record);
        return code;
    };
    // All three readers must work first, otherwise the refusals below would prove nothing.
    ASSERT_EQ(storedLists(), 1u);
    ASSERT_EQ(readRecord(), 0u);
    ASSERT_EQ(loadCert(), vesk2::platform::kOk);

    // Covers a list or certificate file, the folder holding it, and for the certificate also the
    // home directory above that. In 0646 and 0757 it is the last digit that matters: it lets
    // others write though the group may not.
    struct Case {
        fs::path path;
        unsigned mode;
        bool list;  // else the certificate
    } cases[] = {
        {CertFolder(), 0777, true}, {stored, 0666, true},  {Home() / "cert", 0777, false},
        {certFile, 0646, false},    {Home(), 0757, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const unsigned before = ModeOf(c.path);
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        LogWatch log;
        if (c.list) {
            // The two readers report the same refusal differently: the store import leaves the
            // list out and still succeeds, while reading by name gives a not-found error.
            EXPECT_EQ(storedLists(), 0u);
            EXPECT_EQ(readRecord(), VESK2_ERR_FILE_NOT_FOUND);
        } else {
            EXPECT_NE(loadCert(), vesk2::platform::kOk);
        }
        EXPECT_TRUE(SawLineWith(log, c.path.string() + " is not used: "));
        // The mode is put back because the cases share one store. A folder left open would make
        // later cases fail for the wrong reason.
        ASSERT_EQ(chmod(c.path.c_str(), before), 0);
    }
}

// Store updates take turns through a lock file only the store's owner can
// open: another user's object under the name of a named mutex changes
// nothing, and an update waits while another process of the owner holds
// the turn.
TEST_F(ExposedStoreTest, StoreUpdatesTakeTurnsThatNoOtherUserCanSpoil) {
    TrustKey("root.acl", RootKey(), kUpdates);
    Ref<SExpression> acl = ImportAcl();
    vesk2test::OtherUser other;
    std::string why;
    const std::u16string oldName = u"Vesk2CrlStore:" + Wide(CertFolder());
    if (vesk2test::FindOtherUser(&other, &why)) {
        const std::string object = vesk2::platform::NamedMutex::ObjectName(oldName);
        ASSERT_EQ(vesk2test::RunAsOtherUser(other,
                                            [&] {
                                                // O_EXCL makes sure that the object is new and so
                                                // belongs to the other user, and 0600 shuts other
                                                // ordinary users out. Closing the descriptor leaves
                                                // the name in place, so the object is still there
                                                // during the update.
                                                int fd = shm_open(object.c_str(),
                                                                  O_RDWR | O_CREAT | O_EXCL, 0600);
                                                if (fd >= 0) close(fd);
                                                return fd >= 0 ? 0 : 1;
                                            }),
                  0);
    }
    // The child sends one byte once it holds the lock, so the parent does not start its update
    // before the turn is taken.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Opened after the fork, so the lock is held by the child alone and is let go when that
        // process ends.
        vesk2::platform::LockFile turn;
        int error = 0;
        if (!turn.Open(Wide(Global() / ".vesk2-crl-store.lock"), &error) ||
            turn.Wait(1000) != vesk2::platform::MutexWait::Acquired) {
            // The child leaves through _exit so that it does not run the parent's exit handlers or
            // flush its copied output buffers. Code 1 means that the lock was not obtained, 2 that
            // the signal could not be sent.
            _exit(1);
        }
        if (write(ready[1], "r", 1) != 1) _exit(2);
        usleep(300000);
        _exit(0);  // the turn ends with the process
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Timing begins after the signal, when part of the child's 300 ms may already be gone. The
    // limit of 250 ms below allows 50 ms for that delay.
    const auto start = std::chrono::steady_clock::now();
    const Sexp list = Sequence(kUpdates, Day(-1), Day(3));
    EXPECT_EQ(ToSequence(list)->UpdateStore(acl.Get()), vesk2::platform::kOk);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250)) << "the update did not wait for its turn";
    // Waiting is not enough: the update must also have stored the whole list once its turn came.
    EXPECT_EQ(vesk2test::ReadFile(StoredPath(kUpdates)), vesk2::producer::FileEncoding(list));
    int status = 0;
    // Collects the child and checks for exit code 0, which it gives just when it got the lock,
    // sent the signal and slept to the end.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
    // Removes the shared object by its name, which would otherwise outlast both processes and make
    // the exclusive create fail on the next run.
    vesk2::platform::NamedMutex::Remove(oldName);
}

}  // namespace
}  // namespace storetest
