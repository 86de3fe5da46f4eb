// SPDX-License-Identifier: Apache-2.0
// vesk2-sign init sets up signing in one command, and the two commands it
// prints sign and verify a folder of the kind a system holds: files, folders
// and symbolic links to both, verified with --fail-on-extra.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/other_user.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using vesk2test::ShellQuote;

// The line of the output that starts with `start`, without its indent.
std::string LineStarting(const std::string& out, const std::string& start) {
    // The newline and two-space indent are part of the search, so the same words in the middle of
    // a line do not match. Without a match the result is empty, which the caller must check.
    std::size_t at = out.find("\n  " + start);
    if (at == std::string::npos) return {};
    // Steps over the newline and both spaces: a match at 10 puts the command at 13. If no newline
    // follows, the count becomes huge and substr stops at the end of the output.
    at += 3;
    return out.substr(at, out.find('\n', at) - at);
}

// Replaces every FOLDER of a printed command by the folder's path.
std::string WithFolder(std::string command, const std::string& folder) {
    // Each search starts again from the beginning, so the loop ends only if the inserted path does
    // not itself contain FOLDER.
    for (std::size_t at; (at = command.find("FOLDER")) != std::string::npos;)
        command.replace(at, 6, folder);
    return command;
}

// A folder like /usr/lib: versioned files with links to them, a folder
// reached through a link, a link to a folder above.
void MakeSystemLikeFolder(const fs::path& root) {
    // The files come first because the links below need lib and bin to exist.
    vesk2test::WriteFile(root / "lib/libx.so.1.2", "library");
    vesk2test::WriteFile(root / "lib/x/data.txt", "data");
    vesk2test::WriteFile(root / "bin/tool", "tool");
    // Link targets are relative to the folder holding the link, so libx.so leads through libx.so.1
    // to libx.so.1.2, and bin/x climbs out of bin to reach lib/x.
    fs::create_symlink("libx.so.1.2", root / "lib/libx.so.1");
    fs::create_symlink("libx.so.1", root / "lib/libx.so");
    fs::create_directory_symlink("lib", root / "lib64");
    fs::create_directory_symlink("../lib/x", root / "bin/x");
}

TEST(SignInit, PrintedCommandsSignAndVerifyAFolderWithLinks) {
    vesk2test::TempDir dir;
    const vesk2test::CommandRun init = vesk2test::RunCommand(
        vesk2test::BinPath("vesk2-sign") + " init " + ShellQuote((dir / "setup").string()));
    ASSERT_EQ(init.status, 0) << init.out;
    const fs::path folder = dir / "folder";
    MakeSystemLikeFolder(folder);

    const std::string sign = LineStarting(init.out, "vesk2-sign manifest ");
    // The space after the name keeps this from matching the vesk2-sign line.
    const std::string verify = LineStarting(init.out, "vesk2 ");
    ASSERT_FALSE(sign.empty() || verify.empty()) << init.out;
    // The printed command begins with a bare program name, so the binary folder is put directly
    // before it. The path is quoted before it is inserted because a shell runs the result.
    const vesk2test::CommandRun signed_ = vesk2test::RunCommand(
        vesk2test::BinPath("") + WithFolder(sign, ShellQuote(folder.string())) + " 2>&1");
    ASSERT_EQ(signed_.status, 0) << signed_.out;
    const vesk2test::CommandRun run = vesk2test::RunCommand(
        vesk2test::BinPath("") + WithFolder(verify, ShellQuote(folder.string())));
    EXPECT_EQ(run.status, 0) << run.out;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // result line comes first.
    EXPECT_EQ(run.out.rfind("result: 0 Success\n", 0), 0u) << run.out;
    // The file lies in lib/x on disk. Finding it under lib64 shows that content behind a folder
    // link is listed by the path through the link.
    EXPECT_NE(run.out.find("  " + (folder / "lib64/x/data.txt").string() + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("extra (0):\n"), std::string::npos) << run.out;
    // The printed command looks beside the signed folders too.
    vesk2test::WriteFile(folder / "install.sh", "added");
    const vesk2test::CommandRun added = vesk2test::RunCommand(
        vesk2test::BinPath("") + WithFolder(verify, ShellQuote(folder.string())));
    EXPECT_EQ(added.status, 3) << added.out;
    EXPECT_NE(added.out.find("  " + (folder / "install.sh").string() + "\n"), std::string::npos)
        << added.out;
}

TEST(SignInit, LinksThatNameNothingAndNamesTheVerifierRefusesAreSaid) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f/sub/file", "x");
    fs::create_symlink("nowhere", dir / "f/sub/dangling");
    // Opening a FIFO for reading normally blocks until a writer appears, so a signer that opened
    // it like a file would hang here.
    ASSERT_EQ(mkfifo((dir / "f/sub/pipe").c_str(), 0600), 0);
    fs::create_symlink("file", dir / "f/sub/link");
    const std::string base = vesk2test::BinPath("vesk2-sign") + " manifest --folder " +
                             ShellQuote((dir / "f").string()) + " --key " +
                             vesk2test::KeyPath("rsa2.pem") + " --no-check-chain --out " +
                             ShellQuote((dir / "m").string());
    // The first two cases run the same command and look for different lines of its output. Only
    // the third passes --no-follow, which makes the working link to file one of the entries left
    // out.
    struct Case {
        std::string extra;
        int status;
        const char* says;
    } cases[] = {
        {"", 0, "left out (a link that names nothing): "},
        {"", 0, "left out (not a regular file or folder): "},
        {" --no-follow", 0, "left out (a symbolic link, --no-follow): "},
    };
    for (const Case& c : cases) {
        const vesk2test::CommandRun run = vesk2test::RunCommand(base + c.extra + " 2>&1");
        EXPECT_EQ(run.status, c.status) << c.extra << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.extra << "\n" << run.out;
    }
    // The name is a\b, with a real backslash, which POSIX allows in file names. Unlike the entries
    // left out above, which still gave status 0, this one fails the whole run.
    vesk2test::WriteFile(dir / "f/sub/a\\b", "x");
    const vesk2test::CommandRun refused = vesk2test::RunCommand(base + " 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("it holds a backslash"), std::string::npos) << refused.out;
}

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission
// bits plus setuid, setgid and sticky. A path that cannot be read gives 0, which fails a
// comparison with 0700 or 0600.
unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// `extra` is appended unquoted and must bring its own leading space. Error output is merged in
// because the tests search it for the refusal texts.
vesk2test::CommandRun Init(const fs::path& dir, const std::string& extra = "") {
    return vesk2test::RunCommand(vesk2test::BinPath("vesk2-sign") + " init " +
                                 ShellQuote(dir.string()) + extra + " 2>&1");
}

// A zero mode selects a change of owner instead of a chmod, so such a case needs a non-null other
// user in ExpectRefused.
struct RefusedFolder {
    const char* what;
    const char* folder;  // relative to DIR, made before the run
    unsigned mode;       // 0: owned by the other user
    const char* says;
};

// Runs init where the folder is another user's or open to others: it is
// never used, neither the keys nor the trusted entries go there, and the
// link the folder's holder left in it is not followed.
void ExpectRefused(const RefusedFolder& c, const vesk2test::OtherUser* other) {
    SCOPED_TRACE(c.what);
    vesk2test::TempDir dir;
    // An empty folder means DIR itself. Joining an empty path would add a trailing separator, and
    // the path would no longer match the one in the message.
    const fs::path setup = dir / "setup", folder = *c.folder ? setup / c.folder : setup;
    fs::create_directories(folder);
    vesk2test::WriteFile(dir / "victim", "the caller's own file");
    // The link is planted before the owner or mode changes. If init wrote root.acl through it, the
    // victim's text would change.
    fs::create_symlink(dir / "victim", folder / "root.acl");
    if (c.mode == 0) {
        ASSERT_EQ(chown(folder.c_str(), other->uid, other->gid), 0);
        // lchown changes the link itself; chown would follow it and give away the victim file
        // instead.
        ASSERT_EQ(lchown((folder / "root.acl").c_str(), other->uid, other->gid), 0);
    } else {
        // Set explicitly, since the umask may have removed write bits when the folder was created.
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    }
    const vesk2test::CommandRun run = Init(setup);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(folder.string() + " " + c.says), std::string::npos) << run.out;
    EXPECT_EQ(vesk2test::ReadFile(dir / "victim"), "the caller's own file");
    // This holds even when the refused folder is the ACL folder or the home store, so a refusal
    // there leaves no root key behind either.
    EXPECT_FALSE(fs::exists(setup / "keys/root.pem"));
}

TEST(SignInit, RefusesFoldersOthersMayWrite) {
    // The sticky bit limits who may delete or rename entries, not who may create them, so 01777 is
    // refused just like 0777.
    const RefusedFolder cases[] = {
        {"a keys folder anyone may write", "keys", 0777, "is writable by its group or others"},
        {"a sticky keys folder anyone may write", "keys", 01777,
         "is writable by its group or others"},
        {"an ACL folder its group may write", "store/global/acl", 0775,
         "is writable by its group or others"},
    };
    // No case here has mode 0, so the null user is never dereferenced.
    for (const RefusedFolder& c : cases) ExpectRefused(c, nullptr);
}

TEST(SignInit, RefusesFoldersOfAnotherUser) {
    vesk2test::OtherUser other;
    std::string why;
    if (!vesk2test::FindOtherUser(&other, &why)) GTEST_SKIP() << why;
    const RefusedFolder cases[] = {
        {"DIR of another user", "", 0, "belongs to another user"},
        {"an ACL folder of another user", "store/global/acl", 0, "belongs to another user"},
        {"a home store of another user", "store/home", 0, "belongs to another user"},
    };
    for (const RefusedFolder& c : cases) ExpectRefused(c, &other);
}

TEST(SignInit, AFolderThatIsALinkIsRefused) {
    vesk2test::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "setup");
    fs::create_directory_symlink(dir / "elsewhere", dir / "setup/store");
    const vesk2test::CommandRun run = Init(dir / "setup");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("is a symbolic link, not a folder"), std::string::npos) << run.out;
    // The target began empty, so anything in it would have been written through the link.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// Every file is made new: an existing one (or a link) is an error without
// --force, and --force replaces a link itself, never what it names. The
// folders and keys keep their modes under a permissive umask.
TEST(SignInit, ExistingFilesNeedForceWhichNeverFollowsALink) {
    vesk2test::TempDir dir;
    const fs::path setup = dir / "setup";
    // The umask is cleared inside the command's own shell, so the modes checked below cannot owe
    // their missing bits to it.
    const vesk2test::CommandRun first =
        vesk2test::RunCommand("umask 0 && " + vesk2test::BinPath("vesk2-sign") + " init " +
                              ShellQuote(setup.string()) + " 2>&1");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(ModeOf(setup / "keys"), 0700u);
    EXPECT_EQ(ModeOf(setup / "keys/root.pem"), 0600u);
    EXPECT_EQ(ModeOf(setup / "store/global/acl"), 0755u);
    // Only the write bits of group and others are tested; the read bits are left open.
    EXPECT_EQ(ModeOf(setup / "store/global/acl/root.acl") & 022u, 0u);
    const std::string key = vesk2test::ReadFile(setup / "keys/root.pem");

    const vesk2test::CommandRun again = Init(setup);
    EXPECT_EQ(again.status, 1) << again.out;
    EXPECT_NE(again.out.find("exists already (use --force)"), std::string::npos) << again.out;
    EXPECT_EQ(vesk2test::ReadFile(setup / "keys/root.pem"), key);

    const fs::path acl = setup / "store/global/acl/root.acl";
    vesk2test::WriteFile(dir / "victim", "the caller's own file");
    // The old root.acl has to go before a link can be created under its name.
    for (const char* name : {"root.acl", "revoke.acl"}) fs::remove(acl.parent_path() / name);
    fs::create_symlink(dir / "victim", acl);
    const vesk2test::CommandRun linked = Init(setup);
    EXPECT_EQ(linked.status, 1) << linked.out;
    EXPECT_NE(linked.out.find("exists already"), std::string::npos) << linked.out;

    const vesk2test::CommandRun forced = Init(setup, " --force");
    ASSERT_EQ(forced.status, 0) << forced.out;
    EXPECT_EQ(vesk2test::ReadFile(dir / "victim"), "the caller's own file");
    // symlink_status looks at the path itself. A plain status call would follow a surviving link
    // to the victim, also a regular file, and pass wrongly.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(acl)));
    // --force also makes a new root key, so the key saved from the first run no longer matches.
    EXPECT_NE(vesk2test::ReadFile(setup / "keys/root.pem"), key);
    EXPECT_EQ(ModeOf(setup / "keys/root.pem"), 0600u);
    for (const auto& entry : fs::directory_iterator(setup / "keys"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

}  // namespace
