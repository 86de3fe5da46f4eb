// vesk2-sign init sets up signing in one command, and the two commands it
// prints sign and verify a folder of the kind a system holds: files, folders
// and symbolic links to both, verified with --fail-on-extra.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using vesk2test::ShellQuote;

// The line of the output that starts with `start`, without its indent.
std::string LineStarting(const std::string& out, const std::string& start) {
    std::size_t at = out.find("\n  " + start);
    if (at == std::string::npos) return {};
    at += 3;
    return out.substr(at, out.find('\n', at) - at);
}

// Replaces every FOLDER of a printed command by the folder's path.
std::string WithFolder(std::string command, const std::string& folder) {
    for (std::size_t at; (at = command.find("FOLDER")) != std::string::npos;)
        command.replace(at, 6, folder);
    return command;
}

// A folder like /usr/lib: versioned files with links to them, a folder
// reached through a link, a link to a folder above.
void MakeSystemLikeFolder(const fs::path& root) {
    vesk2test::WriteFile(root / "lib/libx.so.1.2", "library");
    vesk2test::WriteFile(root / "lib/x/data.txt", "data");
    vesk2test::WriteFile(root / "bin/tool", "tool");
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
    const std::string verify = LineStarting(init.out, "vesk2 ");
    ASSERT_FALSE(sign.empty() || verify.empty()) << init.out;
    const vesk2test::CommandRun signed_ = vesk2test::RunCommand(
        vesk2test::BinPath("") + WithFolder(sign, ShellQuote(folder.string())) + " 2>&1");
    ASSERT_EQ(signed_.status, 0) << signed_.out;
    const vesk2test::CommandRun run = vesk2test::RunCommand(
        vesk2test::BinPath("") + WithFolder(verify, ShellQuote(folder.string())));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind("result: 0 Success\n", 0), 0u) << run.out;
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
    ASSERT_EQ(mkfifo((dir / "f/sub/pipe").c_str(), 0600), 0);
    fs::create_symlink("file", dir / "f/sub/link");
    const std::string base = vesk2test::BinPath("vesk2-sign") + " manifest --folder " +
                             ShellQuote((dir / "f").string()) + " --key " +
                             vesk2test::KeyPath("rsa2.pem") + " --no-check-chain --out " +
                             ShellQuote((dir / "m").string());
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
    vesk2test::WriteFile(dir / "f/sub/a\\b", "x");
    const vesk2test::CommandRun refused = vesk2test::RunCommand(base + " 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("it holds a backslash"), std::string::npos) << refused.out;
}

}  // namespace
