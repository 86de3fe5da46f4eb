// SPDX-License-Identifier: Apache-2.0
// The command-line tools end to end: a folder signed with vesk2-sign is
// verified with vesk2, in JSON and as text, before and after a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/native_path.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

using vesk2test::ShellQuote;

// Runs a command; stdout is captured, stderr discarded.
vesk2test::CommandRun Execute(const std::string& command) {
    // Only standard output may reach the caller, since many tests parse it as JSON or compare it
    // whole. A test that needs the messages on standard error builds its own redirection.
    return vesk2test::RunCommand(command + " 2>" + vesk2test::kNullDevice);
}

using Json = nlohmann::json;

// A path in the system's form, as the library names the entries it lists.
std::string Native(fs::path path) {
    // The path is taken by value because make_preferred changes it in place. Where '/' is already
    // the preferred separator the text stays as it was.
    return path.make_preferred().string();
}

using vesk2test::ShownPath;

// Whether a list of the tool's JSON output holds the entry.
bool Lists(const Json& out, const char* list, const std::string& name, bool isDirectory) {
    // A list that is absent makes at() throw, so the test fails instead of treating it as empty.
    // Name and kind must match in the same item.
    for (const Json& item : out.at(list))
        if (item.at("name") == name && item.at("isDirectory") == isDirectory) return true;
    return false;
}

// Each test starts from a freshly signed folder in its own temporary directory. The chain of trust
// has three links: the ACL in the global store names rsa1, rsa1 certifies rsa2, and rsa2 signs the
// manifest. Tests then change the folder, or sign further manifests, and run the tool on the
// outcome.
class Tools : public testing::Test {
  protected:
    // The order matters: the files must exist before the manifest is made from them, and the
    // certificate before the manifest that carries it. A failed ASSERT here also keeps the test's
    // body from running.
    void SetUp() override {
        folder_ = dir_ / "folder";
        fs::create_directories(folder_ / "app");
        fs::create_directories(folder_ / "docs");
        vesk2test::WriteFile(folder_ / "app/run.sh", "echo run\n");
        vesk2test::WriteFile(folder_ / "docs/notes.txt", "notes\n");
        fs::create_directories(dir_ / "global/acl");
        fs::create_directories(dir_ / "home");
        // The ACL propagates because rsa1 does not sign the manifest itself; it passes the install
        // tag on to rsa2 through the certificate below.
        ASSERT_EQ(Sign("acl --subject-key " + vesk2test::KeyPath("rsa1.pem.pub") +
                       " --propagate --tag \"(install)\" --out " +
                       ShellQuote((dir_ / "global/acl/root.acl").string())),
                  0);
        // Later tests lean on these dates: 2026, 2030 and 2060 lie inside the certificate's
        // validity, 2080 lies after it.
        ASSERT_EQ(
            Sign("cert --sign-key " + vesk2test::KeyPath("rsa1.pem") +
                 " --sig-alg rsa-1.5 --subject-key " + vesk2test::KeyPath("rsa2.pem.pub") +
                 " --tag \"(install)\" --not-before 2025-01-01 --not-after 2070-12-31 --out " +
                 ShellQuote((dir_ / "signing.cert").string())),
            0);
        // Signed last, so the manifest records the folder as it stands at the end of the setup.
        // The fixed time lets tests expect an exact time of signing.
        ASSERT_EQ(Sign("manifest --folder " + ShellQuote(folder_.string()) + " --key " +
                       vesk2test::KeyPath("rsa2.pem") + " --sig-alg rsa-1.5 --cert " +
                       ShellQuote((dir_ / "signing.cert").string()) +
                       " --tag \"(install)\" --time 2026-01-01 --out " + ShellQuote(Manifest())),
                  0);
    }

    // The arguments go to the shell as they are, so callers quote their own paths; the same holds
    // for Vesk2.
    int Sign(const std::string& arguments) {
        return Execute(vesk2test::BinPath("vesk2-sign") + " " + arguments).status;
    }
    // The store options come before the arguments, which therefore begin with the command's name.
    // They point the tool at the stores made in SetUp.
    vesk2test::CommandRun Vesk2(const std::string& arguments) {
        return Execute(vesk2test::BinPath("vesk2") + " --global " +
                       ShellQuote((dir_ / "global").string()) + " --home " +
                       ShellQuote((dir_ / "home").string()) + " " + arguments);
    }
    // The manifest lies beside the signed folder, not in it, and so cannot turn up as one of its
    // entries.
    std::string Manifest() const { return (dir_ / "folder.manifest").string(); }
    // Further options can be appended to the returned text, as most tests do.
    std::string VerifyArguments() const {
        return "verify " + ShellQuote(folder_.string()) + " " + ShellQuote(Manifest()) +
               " --tag \"(install)\"";
    }

    vesk2test::TempDir dir_;
    fs::path folder_;
};

TEST_F(Tools, SignedFolderVerifiesAndAChangedFileIsInvalid) {
    vesk2test::CommandRun run = Vesk2(VerifyArguments() + " --json");
    EXPECT_EQ(run.status, 0) << run.out;
    Json out = Json::parse(run.out);
    EXPECT_EQ(out["schema"], 1);
    EXPECT_EQ(out["code"], 0);
    EXPECT_EQ(out["message"], "Success");
    // The seconds and the text are the same instant, the --time given in SetUp.
    EXPECT_EQ(out["timeOfSigning"],
              Json::parse(R"({"seconds": 1767225600, "iso": "2026-01-01T00:00:00Z"})"));
    std::string notes = Native(folder_ / "docs/notes.txt");
    EXPECT_TRUE(Lists(out, "valid", notes, false)) << run.out;
    EXPECT_EQ(out["invalid"], Json::array());

    // The manifest is not signed again, so it still holds the digest of the old content.
    vesk2test::WriteFile(folder_ / "docs/notes.txt", "changed\n");
    run = Vesk2(VerifyArguments() + " --json");
    // The exit status and the code are separate numbers: the tool ends with 3 for differing
    // content, while the library's code in the output is 22.
    EXPECT_EQ(run.status, 3);
    out = Json::parse(run.out);
    EXPECT_EQ(out["code"], 22);
    EXPECT_EQ(out["message"], "VESK2_ERR_HASH_MISMATCH");
    EXPECT_TRUE(Lists(out, "invalid", notes, false)) << run.out;
    // A changed file makes the folder that holds it invalid too, which is why the text form below
    // counts two invalid entries.
    EXPECT_TRUE(Lists(out, "invalid", (folder_ / "docs").string(), true)) << run.out;

    run = Vesk2(VerifyArguments());
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("result: 22 VESK2_ERR_HASH_MISMATCH"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("invalid (2):\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  " + ShownPath(notes) + "\n"), std::string::npos) << run.out;
}

// verify hashes on every core unless told otherwise; one thread or several,
// the output is the same.
TEST_F(Tools, ThreadCountDoesNotChangeTheOutput) {
    // A changed file and an added one fill more than one list, so a difference in order between
    // threads would show.
    vesk2test::WriteFile(folder_ / "docs/notes.txt", "changed\n");
    vesk2test::WriteFile(folder_ / "app/extra.txt", "x");
    // The run with one thread is the reference; it is checked first, so that equal but failed runs
    // cannot pass.
    const vesk2test::CommandRun one = Vesk2(VerifyArguments() + " -j 1 --json");
    EXPECT_EQ(one.status, 3);  // content differs
    EXPECT_NE(one.out.find("\"code\":22,"), std::string::npos) << one.out;
    // The empty string leaves the number of threads to the tool's default. The outputs are
    // compared byte for byte.
    for (const char* threads : {"", " -j 2", " -j 8"}) {
        vesk2test::CommandRun run = Vesk2(VerifyArguments() + threads + " --json");
        EXPECT_EQ(run.status, one.status) << threads;
        EXPECT_EQ(run.out, one.out) << threads;
    }
}

// Text lists are sorted as shown: a folder sorts with its "/" after it.
TEST_F(Tools, TextListsSortAsShown) {
    // The names are chosen around the byte value of '/': '-' (0x2D) comes before it and '0' (0x30)
    // after it. Shown with its slash, n/ therefore sorts between n-b and n0; as a bare n it would
    // come first.
    fs::create_directories(folder_ / "docs/n");
    vesk2test::WriteFile(folder_ / "docs/n0", "x");
    vesk2test::WriteFile(folder_ / "docs/n-b", "x");
    vesk2test::CommandRun run = Vesk2(VerifyArguments());
    auto shown = [this](const char* name) { return ShownPath(Native(folder_ / name)); };
    // docs/ is extra too, as a folder holding extra entries.
    EXPECT_NE(run.out.find("extra (4):\n  " + shown("docs") + "/\n  " + shown("docs/n-b") + "\n  " +
                           shown("docs/n") + "/\n  " + shown("docs/n0") + "\n"),
              std::string::npos)
        << run.out;
}

// A deep chain of folders puts each folder's own entry far from its place;
// the text list is still sorted.
TEST_F(Tools, TextListOfDeepFoldersIsSorted) {
    fs::path deep = folder_ / "docs";
    // Folder names repeat every ten levels, from d0 to d9, and each level holds one file. No
    // folder is made beforehand, so WriteFile has to create the missing ones.
    for (int level = 0; level < 40; ++level) {
        deep /= "d" + std::to_string(level % 10);
        vesk2test::WriteFile(deep / "f", "x");
    }
    // The folder has grown since SetUp, so the manifest is signed again under the same name; with
    // the old one the new entries would count as extra.
    ASSERT_EQ(Sign("manifest --folder " + ShellQuote(folder_.string()) + " --key " +
                   vesk2test::KeyPath("rsa2.pem") + " --sig-alg rsa-1.5 --cert " +
                   ShellQuote((dir_ / "signing.cert").string()) +
                   " --tag \"(install)\" --time 2026-01-01 --out " + ShellQuote(Manifest())),
              0);
    vesk2test::CommandRun run = Vesk2(VerifyArguments());
    ASSERT_EQ(run.status, 0) << run.out;
    // The chain gives 40 folders and 40 files; app, docs, run.sh and notes.txt make it 84.
    std::size_t at = run.out.find("valid (84):\n");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::vector<std::string> lines;
    std::size_t end = run.out.find("invalid (", at);
    // Collects the lines between the heading of the valid list and that of the invalid list,
    // without their line ends. Each p is the start of a line, one past the previous line end.
    for (std::size_t p = run.out.find('\n', at) + 1; p < end; p = run.out.find('\n', p) + 1)
        lines.push_back(run.out.substr(p, run.out.find('\n', p) - p));
    EXPECT_EQ(lines.size(), 84u);
    // The order is by bytes of the lines as printed, so a folder's trailing slash takes part in
    // it.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << run.out;
}

// Text output cannot be forged by a name: control characters are escaped;
// an entry the library lists twice is shown once; JSON keeps the lists and
// the names exactly.
TEST_F(Tools, TextEscapesNamesAndShowsEachEntryOnce) {
#if !defined(_WIN32)
    // Windows names cannot hold control characters.
    vesk2test::WriteFile(folder_ / "app/x\nresult: 0 Success", "x");
    // Escape followed by [2J is the terminal sequence that clears the screen; printed raw, it
    // would act on the reader's terminal.
    vesk2test::WriteFile(folder_ / "app/\x1b[2Jclear", "x");
    // What JSON must escape, and a byte that is not UTF-8.
    vesk2test::WriteFile(folder_ / "app/q\"uo\\te\x01\x1f\x7f", "x");
    // The byte 0xFF occurs in no valid UTF-8 text, so this name cannot be put into JSON as it is.
    vesk2test::WriteFile(folder_ / "app/bad\xff", "x");
#endif
    // Removing a signed folder gives an entry that the library may list more than once; the counts
    // below rely on it.
    fs::remove_all(folder_ / "docs");
    [[maybe_unused]] const std::string app = Native(folder_ / "app");
    const std::string docs = Native(folder_ / "docs");
    vesk2test::CommandRun run = Vesk2(VerifyArguments());
#if !defined(_WIN32)
    // The escape byte appears as four plain characters and the line break as a backslash and n, so
    // the false result stays within its entry's line.
    EXPECT_NE(run.out.find("  " + app + "/\\x1b[2Jclear\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  " + app + "/x\\nresult: 0 Success\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\x1b"), std::string::npos);
#endif
    std::size_t shown = 0;
    // The slash and line end in the pattern keep docs/notes.txt from being counted; only the line
    // of the folder itself matches.
    for (std::size_t at = run.out.find("  " + ShownPath(docs) + "/\n"); at != std::string::npos;
         at = run.out.find("  " + ShownPath(docs) + "/\n", at + 1))
        ++shown;
    EXPECT_EQ(shown, 1u) << run.out;

    const Json out = Json::parse(Vesk2(VerifyArguments() + " --json").out);
#if !defined(_WIN32)
    EXPECT_TRUE(Lists(out, "extra", app + "/x\nresult: 0 Success", false)) << out.dump();
    EXPECT_TRUE(Lists(out, "extra", app + "/q\"uo\\te\x01\x1f\x7f", false)) << out.dump();
    // Spells every byte of the full path as two hex digits, high half first. The loop variable is
    // unsigned because 0xFF in a signed char would be negative, and so would the index taken from
    // it.
    std::string hex;
    for (unsigned char c : app + "/bad\xff")
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    // For such a name, "name" shows the odd byte as the text \xff and "nameHex" gives the exact
    // bytes. Items without that field yield the empty default instead of an exception.
    bool undecodable = false;
    for (const Json& item : out["extra"])
        undecodable |= item["name"] == app + "/bad\\xff" && item.value("nameHex", "") == hex;
    EXPECT_TRUE(undecodable) << out.dump();
#endif
    // The JSON lists are not reduced to single entries, so at least one is asked for here, where
    // the text form must show exactly one.
    std::size_t listed = 0;
    for (const Json& list : {out["invalid"], out["missing"]})
        for (const Json& item : list) listed += item["name"] == docs;
    EXPECT_GE(listed, 1u) << out.dump();
}

// The steps build on one another: files are added and removed between the calls, and each expected
// status depends on what the folder holds at that point.
TEST_F(Tools, OptionsCompareTelemetryAndMessages) {
    vesk2test::WriteFile(folder_ / "app/extra.txt", "x");
    // An extra file in a signed subfolder is tolerated by default; the next two calls show that
    // --fail-on-extra refuses it and that --ignore, with a path relative to the folder, excuses it
    // again.
    EXPECT_EQ(Vesk2(VerifyArguments()).status, 0);
    EXPECT_EQ(Vesk2(VerifyArguments() + " --fail-on-extra").status, 3);
    EXPECT_EQ(Vesk2(VerifyArguments() + " --fail-on-extra --ignore app/extra.txt").status, 0);
    // Beside the signed subfolders: looked at only with --check-top.
    const std::string strict = VerifyArguments() + " --ignore app/extra.txt --fail-on-extra";
    // Nothing lies beside the subfolders yet, so --check-top has nothing to object to.
    EXPECT_EQ(Vesk2(strict + " --check-top").status, 0);
    vesk2test::WriteFile(folder_ / "install.sh", "x");
    EXPECT_EQ(Vesk2(strict).status, 0);
    EXPECT_EQ(Vesk2(strict + " --check-top").status, 3);
    // Looking at the top does not by itself refuse what is found there; that takes --fail-on-extra
    // as well.
    EXPECT_EQ(Vesk2(VerifyArguments() + " --ignore app/extra.txt --check-top").status, 0);
    fs::remove(folder_ / "install.sh");
    // The range need not contain the time of signing, 2026: it is accepted because the certificate
    // is valid throughout it. The next call starts in 2080, after the certificate has ended, and
    // gives status 4.
    EXPECT_EQ(Vesk2(VerifyArguments() + " --not-before 2030-01-01 --not-after 2031-01-01T00:00:00Z")
                  .status,
              0);
    EXPECT_EQ(Vesk2(VerifyArguments() + " --not-before 2080-01-01").status, 4);
    EXPECT_EQ(Vesk2("verify " + ShellQuote(folder_.string()) + " " + ShellQuote(Manifest()) +
                    " --tag \"(other)\"")
                  .status,
              4);

    // A manifest compared with itself has its entries valid. No folder is involved, so the names
    // are relative.
    vesk2test::CommandRun compare =
        Vesk2("compare " + ShellQuote(Manifest()) + " " + ShellQuote(Manifest()) + " --json");
    EXPECT_EQ(compare.status, 0);
    EXPECT_TRUE(Lists(Json::parse(compare.out), "valid", Native("app/run.sh"), false))
        << compare.out;

    vesk2test::CommandRun telemetry =
        Vesk2("telemetry --tag \"(install)\" " + ShellQuote(folder_.string()) + " " +
              ShellQuote(Manifest()) + " --json");
    EXPECT_EQ(telemetry.status, 0);
    // The telemetry is a string inside the JSON object, not a nested object, and is searched as
    // text.
    const std::string text = Json::parse(telemetry.out).at("telemetry");
    EXPECT_EQ(text.rfind("{\"", 0), 0u) << telemetry.out;
    EXPECT_NE(text.find("ACL_found"), std::string::npos);

    // The trust engine's codes are shown as the negative numbers they are.
    fs::path rmd = dir_ / "rmd.manifest";
    // This manifest differs from the one in SetUp by its hash option, and verifying it ends in an
    // engine code instead of a library one.
    ASSERT_EQ(Sign("manifest --folder " + ShellQuote(folder_.string()) + " --key " +
                   vesk2test::KeyPath("rsa2.pem") + " --sig-alg rsa-1.5 --cert " +
                   ShellQuote((dir_ / "signing.cert").string()) +
                   " --hash rmd160 --tag \"(install)\" --time 2026-01-01 --out " +
                   ShellQuote(rmd.string())),
              0);
    vesk2test::CommandRun engine = Vesk2("verify " + ShellQuote(folder_.string()) + " " +
                                         ShellQuote(rmd.string()) + " --tag \"(install)\"");
    EXPECT_EQ(engine.status, 4);
    EXPECT_EQ(engine.out.rfind("result: -146 VESK_UNKNOWN_ERROR", 0), 0u) << engine.out;

    EXPECT_EQ(Vesk2("message 22").out,
              "VESK2_ERR_HASH_MISMATCH\nA file's content differs from the digest the manifest "
              "signs.\n");
    // The number begins with a dash, yet it must be taken as the code to explain and not as an
    // option.
    const Json message = Json::parse(Vesk2("message -146 --json").out);
    EXPECT_EQ(message["code"], -146);
    EXPECT_EQ(message["message"], "VESK_UNKNOWN_ERROR");
}

TEST_F(Tools, TimeOfSigningInTheFutureIsWarnedOf) {
    // The certificate is valid until 2070: a manifest dated 2060 verifies,
    // as the library verifies at the time the manifest claims; the tool
    // says so on standard error. One dated in the past is not warned of.
    const std::string future = (dir_ / "future.manifest").string();
    // The year 2060 is chosen to lie after the present but before the certificate's end, so that
    // the warning is the only thing out of the ordinary.
    ASSERT_EQ(Sign("manifest --folder " + ShellQuote(folder_.string()) + " --key " +
                   vesk2test::KeyPath("rsa2.pem") + " --sig-alg rsa-1.5 --cert " +
                   ShellQuote((dir_ / "signing.cert").string()) +
                   " --tag \"(install)\" --time 2060-01-01 --out " + ShellQuote(future)),
              0);
    // The order of the redirections is essential: standard error is first joined to the captured
    // output, and only then is standard output sent away. The other way round both would be
    // discarded.
    auto errors = [&](const std::string& manifest, const std::string& options) {
        return vesk2test::RunCommand(
            vesk2test::BinPath("vesk2") + " --global " + ShellQuote((dir_ / "global").string()) +
            " --home " + ShellQuote((dir_ / "home").string()) + " verify " +
            ShellQuote(folder_.string()) + " " + ShellQuote(manifest) + " --tag \"(install)\"" +
            options + " 2>&1 >" + vesk2test::kNullDevice);
    };
    const vesk2test::CommandRun warned = errors(future, "");
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.out.find("warning: the time of signing 2060-01-01 00:00:00 UTC lies after "
                              "the present"),
              std::string::npos)
        << warned.out;
    // JSON output does not silence the warning, since it goes to standard error; -q does.
    EXPECT_EQ(errors(future, " --json").out.find("warning:") != std::string::npos, true);
    EXPECT_EQ(errors(future, " -q").out, "");
    // Holds as long as the machine's clock stands later than the time of signing, 2026-01-01.
    EXPECT_EQ(errors(Manifest(), "").out, "");
}

#if !defined(_WIN32)
TEST_F(Tools, NameMatchedOnlyWithoutRegardToCaseIsSaid) {
    // The manifest still lists notes.txt; on disk only the case of the name changes, not the
    // content.
    fs::rename(folder_ / "docs/notes.txt", folder_ / "docs/NOTES.txt");
    const vesk2test::CommandRun run = Vesk2(VerifyArguments());
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string onDisk = (folder_ / "docs/NOTES.txt").string();
    const std::string listed = (folder_ / "docs/notes.txt").string();
    EXPECT_NE(run.out.find("  " + onDisk + " (listed as " + listed +
                           ": the name matched only without regard to case)\n"),
              std::string::npos)
        << run.out;
    // In JSON the entry goes by its name on disk, and "listedAs" holds the name from the manifest.
    // Entries that match exactly may lack the field, hence the default.
    const Json out = Json::parse(Vesk2(VerifyArguments() + " --json").out);
    bool said = false;
    for (const Json& item : out.at("valid"))
        said |= item.at("name") == onDisk && item.value("listedAs", "") == listed;
    EXPECT_TRUE(said) << out.dump();
}
#endif

// Status 2 marks a usage error and 7 a manifest that cannot be opened. Rows with an empty "shows"
// check the status alone, because an empty text is found in any output.
TEST_F(Tools, HelpUsageAndExitStatus) {
    struct Case {
        std::string arguments;
        int status;
        const char* shows;
    } cases[] = {
        {"--help", 0, "Usage: vesk2"},
        {"verify --help", 0, "--fail-on-extra"},
        {"compare --help", 0, "usage: vesk2 compare"},
        {"telemetry --help", 0, "usage: vesk2 telemetry"},
        {"message --help", 0, "usage: vesk2 message"},
        {"", 2, ""},
        {"frobnicate", 2, ""},
        {"verify onlyone", 2, ""},
        {"verify a b", 2, ""},  // no --tag
        {"verify a b --tag x --not-before yesterday", 2, ""},
        {"verify a b --tag x --unknown", 2, ""},
        {"verify a b --tag x -j many", 2, ""},
        {"compare a b -j", 2, ""},
        {"message twelve", 2, ""},
        {"--version", 0, "library 1.1.0 (10100, build 735)"},
        {"cert verify --help", 0, "--any-time"},
        {"crl import --help", 0, "usage: vesk2 crl import FOLDER"},
        {"verify " + std::string("nowhere nothing.manifest") + " --tag \"(install)\"", 7,
         "result: 19 VESK2_ERR_OPEN_MANIFEST_FILE"},
    };
    for (const Case& c : cases) {
        // Standard error is discarded here, so the expected text must come on standard output.
        vesk2test::CommandRun run = Vesk2(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.out.find(c.shows), std::string::npos) << c.arguments << ": " << run.out;
    }
}

// With --json standard output is one JSON object, whatever happens: usage
// errors, help, and a failure that the library itself reports by printing
// (a files-only manifest refused); -q prints nothing at all.
TEST_F(Tools, JsonIsOneObjectAndQuietIsSilent) {
    // This manifest covers the files of app alone. It gives a verification that
    // --signed-folders-only refuses with status 4.
    const fs::path files = dir_ / "files.manifest";
    ASSERT_EQ(Sign("manifest --mode files --folder " + ShellQuote((folder_ / "app").string()) +
                   " --key " + vesk2test::KeyPath("rsa2.pem") + " --sig-alg rsa-1.5 --cert " +
                   ShellQuote((dir_ / "signing.cert").string()) +
                   " --tag \"(install)\" --time 2026-01-01 --out " + ShellQuote(files.string())),
              0);
    const std::string filesOnly = "verify " + ShellQuote((folder_ / "app").string()) + " " +
                                  ShellQuote(files.string()) +
                                  " --tag \"(install)\" --signed-folders-only";
    struct Case {
        std::string arguments;
        int status;
        const char* field;  // a field the object has
    } cases[] = {
        {"frobnicate", 2, "usageError"},
        {"verify onlyone", 2, "usageError"},
        {"verify a b --tag x --not-before yesterday", 2, "usageError"},
        {"--help", 0, "text"},
        {"--version", 0, "text"},
        {VerifyArguments(), 0, "valid"},
        {filesOnly, 4, "reasons"},
    };
    for (const Case& c : cases) {
        const fs::path err = dir_ / "err.txt";
        // --json stands before the command, so it is in force even when the command is unknown or
        // is just --help. Standard error goes to a file to keep it apart from the object.
        vesk2test::CommandRun run = vesk2test::RunCommand(
            vesk2test::BinPath("vesk2") + " --global " + ShellQuote((dir_ / "global").string()) +
            " --home " + ShellQuote((dir_ / "home").string()) + " --json " + c.arguments + " 2>" +
            ShellQuote(err.string()));
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out;
        ASSERT_FALSE(run.out.empty()) << c.arguments;
        // The first line break must be the very last byte, which proves the output is a single
        // complete line.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << c.arguments << "\n" << run.out;
        // With exceptions turned off, malformed text gives a value that is no object, so the check
        // below reports the output instead of the parser throwing.
        const Json out = Json::parse(run.out, nullptr, false);
        ASSERT_TRUE(out.is_object()) << c.arguments << "\n" << run.out;
        EXPECT_TRUE(out.contains(c.field)) << c.arguments << "\n" << run.out;
        if (c.status == 2) {
            EXPECT_NE(vesk2test::ReadFile(err), "") << c.arguments;
        }

        // The same command once more with -q; err.txt is overwritten, so it holds the messages of
        // this run only.
        run = vesk2test::RunCommand(vesk2test::BinPath("vesk2") + " --global " +
                                    ShellQuote((dir_ / "global").string()) + " --home " +
                                    ShellQuote((dir_ / "home").string()) + " -q --json " +
                                    c.arguments + " 2>" + ShellQuote(err.string()));
        EXPECT_EQ(run.status, c.status) << c.arguments;
        // Usage errors are still reported, and arguments that begin with "--", here --help and
        // --version, ask for output, so both are exempt. VerifyArguments() has its "--tag" further
        // on and is therefore checked for silence.
        if (c.status != 2 && c.arguments.find("--") != 0) {
            EXPECT_EQ(run.out + vesk2test::ReadFile(err), "") << "-q " << c.arguments;
        }
    }
}

}  // namespace

namespace {

// The README's first command verifies the shipped sample with a copy of its
// store; the same verification here, without setting up and building. (On
// Windows the sample's path, which begins with '/', is one on the current
// drive, and is no option.)
TEST(SampleTools, ShippedSampleVerifies) {
    vesk2test::TempDir dir;
    fs::path examples = VESK2_EXAMPLES;
    // The tool is given the copy as its store, so whatever a run might write there does not touch
    // the shipped example.
    fs::copy(examples / "store", dir.path(), fs::copy_options::recursive);
    vesk2test::CommandRun run =
        Execute(vesk2test::BinPath("vesk2") + " --global " + ShellQuote((dir / "global").string()) +
                " --home " + ShellQuote((dir / "home").string()) + " verify " +
                ShellQuote((examples / "sample").string()) + " " +
                ShellQuote((examples / "sample.manifest").string()) + " --tag \"(install)\"");
    EXPECT_EQ(run.status, 0) << run.out;
    // A position of 0 means the output begins with this text, so nothing may be printed before the
    // result.
    EXPECT_EQ(run.out.rfind("result: 0 Success\ntime of signing: 2026-01-01 00:00:00 UTC\n"
                            "valid (6):\n",
                            0),
              0u)
        << run.out;
    // With the six valid entries above, this leaves no entry of the sample unaccounted for.
    EXPECT_NE(run.out.find("invalid (0):\nmissing (0):\nextra (0):\n"), std::string::npos);
}

}  // namespace
