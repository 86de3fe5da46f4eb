// SPDX-License-Identifier: Apache-2.0
// The vesk2 tool's cert, crl and init commands over a store made with the
// producer toolkit.
#include <string>

#include "certapi_fixture.h"
#include "support/run_command.h"
#include "support/test_paths.h"

namespace certapitest {
namespace {

// Runs the vesk2 tool as a separate process and compares its exit status and printed text with
// expected values. SetUp fills the store directories with ACL entries, a two-link certificate
// chain and a revocation list, and puts a later list in an incoming folder for the import cases.
// Vesk2 builds the shell command that points the tool at those directories. Commands within one
// test share the store, so a crl import changes what later commands see.
class CertCli : public CertApiTest {
  protected:
    void SetUp() override {
        CertApiTest::SetUp();
        Trust("root.acl", RootKey(), "(install)");
        Trust("revoke.acl", RootKey(), "(revoke updates)", false);
        // The leaf's link comes first, signed by the key that the root's link certifies. Its tag
        // is narrower than the root's grant, so asking for (install) fails with code 67 while
        // (install (folder x)) passes. It ends at Day(30), so a check at Day(40) gives 31.
        WriteCertFile(HomeCerts() / "chain.cert", {{MiddleKey(), LeafKey(), "(install (folder x))",
                                                    false, Day(-1), Day(30), "leaf owner"},
                                                   {RootKey(), MiddleKey(), "(install)", true}});
        WriteSequence(CrlSequence("(revoke updates)", Day(-1), Day(9)));
        // Issued after the stored list, so the import replaces it.
        WriteSequence(CrlSequence("(revoke updates)", Day(0), Day(20)),
                      Folder("incoming") / "newer.crl");
    }

    // Runs the tool with the test's store directories; stdout is captured,
    // stderr discarded.
    vesk2test::CommandRun Vesk2(const std::string& args) const {
        // args goes into the shell line unquoted, so callers must quote paths and tags themselves;
        // the shell would otherwise interpret a tag's parentheses and spaces.
        return vesk2test::RunCommand(vesk2test::ShellQuote(vesk2test::BinPath("vesk2")) +
                                     " --home " + vesk2test::ShellQuote(Home().string()) +
                                     " --global " + vesk2test::ShellQuote(Global().string()) + " " +
                                     args + " 2>" + vesk2test::kNullDevice);
    }
};

// The order of the cases matters. The crl verify at Day(15) expects 51 because the stored list
// ends at Day(9), so it must run before the import brings in a list valid to Day(20). The second
// import offers that same list again and finds it kept.
TEST_F(CertCli, CommandsReportTheLibrarysResults) {
    const std::string incoming = (dir_ / "incoming").string();
    struct Case {
        std::string args;
        // The exit status is coarser than the library code printed after "result:". A missing
        // certificate (code 7), a missing list (5) and a tag with no list (54) share status 7,
        // failed verifications share 4, and misuse of the command line gives 2.
        int status;
        std::string output;  // a piece the output must hold
    } cases[] = {
        {"cert show chain", 0, "owner:      leaf owner"},
        {"cert show chain --json", 0, "\"tag\":\"(install (folder x))\""},
        {"--json cert show chain", 0, "\"propagate\":true"},
        {"cert show absent", 7, "result: 7 "},
        {"cert verify chain", 0, "result: 0 "},
        {"cert verify chain --tag \"(install (folder x))\" --not-before yesterday", 2, ""},
        {"cert verify chain --at " + Day(40).substr(0, 10), 4, "result: 31 "},
        {"cert verify chain --any-time", 0, "result: 0 "},
        {"cert verify chain --any-time --at " + Day(0).substr(0, 10), 2, ""},
        {"cert verify chain --tag \"(install (folder x))\" --not-before " + Day(0).substr(0, 10), 0,
         "result: 0 "},
        {"cert verify chain --tag \"(install)\" --json", 4, "\"code\":67"},
        {"cert find", 0, "chain.cert\n"},
        {"cert find --json " + vesk2test::ShellQuote(incoming), 0, "\"certificates\":[]}"},
        {"crl show \"(revoke updates)\"", 0, "tag:        (revoke updates)"},
        {"crl show absent --json", 7, "\"code\":5"},
        {"crl verify \"(revoke updates).crl\" --tag \"(revoke updates)\"", 0, "result: 0 "},
        {"crl verify \"(revoke updates).crl\" --tag \"(revoke  updates)\"", 4, "result: 31 "},
        {"crl verify \"(revoke updates).crl\" --at " + Day(15).substr(0, 10), 4, "result: 51 "},
        {"crl find \"(revoke updates)\" --json", 0, "\"tag\":\"(revoke updates)\""},
        {"crl find \"(revoke nothing)\"", 7, "result: 54 "},
        {"crl import " + vesk2test::ShellQuote(incoming), 0,
         "written newer.crl (revoke updates)\n"},
        {"crl import " + vesk2test::ShellQuote(incoming), 0, "kept newer.crl"},
#if defined(_WIN32)
        {"init", 0, "tessl64.dll"},
#else
        {"init", 0, "libtessl64.so"},
#endif
        {"init --json", 0, "\"moduleBound\":true"},
        {"cert", 2, ""},
        {"cert sign chain", 2, ""},
        {"crl show", 2, ""},
        {"init extra", 2, ""},
    };
    for (const Case& c : cases) {
        const vesk2test::CommandRun run = Vesk2(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
        // An empty expected text is found at position 0 of any output, so the usage cases check
        // the status alone.
        EXPECT_NE(run.out.find(c.output), std::string::npos) << c.args << "\n" << run.out;
    }
    // The import replaced the stored list by the newer one.
    EXPECT_NE(Vesk2("crl show \"(revoke updates)\" --json")
                  .out.find("\"notAfter\":{\"seconds\":" + std::to_string(DaySeconds(20))),
              std::string::npos);
}

// An import reports what became of each list; one that stores nothing says
// so with a failing status.
TEST_F(CertCli, ImportReportsEachList) {
    WriteSequence(CrlSequence("(revoke other)", Day(-1), Day(9), OtherKey()),
                  Folder("untrusted") / "forged.crl");
    const std::string untrusted = (dir_ / "untrusted").string();
    const vesk2test::CommandRun run = Vesk2("crl import " + vesk2test::ShellQuote(untrusted));
    EXPECT_EQ(run.status, 4) << run.out;
    EXPECT_NE(run.out.find("refused forged.crl (revoke other): it is not signed by an authority "
                           "the ACL trusts for its tag"),
              std::string::npos)
        << run.out;
    const vesk2test::CommandRun empty =
        Vesk2("crl import " + vesk2test::ShellQuote((dir_ / "home").string()));
    // Status 7 tells a folder with no list to offer from one whose lists were refused, which gives
    // 4.
    EXPECT_EQ(empty.status, 7) << empty.out;
}

// Dates are read as calendar dates: a day the month does not have is a
// usage error that names the date, never a day of the next month.
TEST_F(CertCli, ImpossibleDatesAreUsageErrorsNamingThem) {
    const std::string crl = "crl verify \"(revoke updates).crl\" --tag \"(revoke updates)\"";
    // 2024 is a leap year, so February 29 passes and 31 does not. 2100 is divisible by 100 but not
    // by 400, so it has no February 29, while 2000 has one.
    struct Case {
        std::string args;
        const char* date;  // named in the message; null: a date the tools take
    } cases[] = {
        {"cert verify chain --at 2024-02-31", "2024-02-31"},
        {"cert verify chain --at 2023-02-29_12:00:00", "2023-02-29_12:00:00"},
        {"cert verify chain --at 2100-02-29T00:00:00Z", "2100-02-29T00:00:00Z"},
        {"cert verify chain --at 2024-04-31", "2024-04-31"},
        {"cert verify chain --at 2024-01-01_23:59:60", "2024-01-01_23:59:60"},
        {crl + " --at 2023-02-29", "2023-02-29"},
        {"cert verify chain --at 2024-02-29", nullptr},
        {"cert verify chain --at 2000-02-29_23:59:59", nullptr},
    };
    for (const Case& c : cases) {
        // Vesk2 discards stderr, so the command is built here with both streams merged to let the
        // message be matched.
        const vesk2test::CommandRun run = vesk2test::RunCommand(
            vesk2test::ShellQuote(vesk2test::BinPath("vesk2")) + " --home " +
            vesk2test::ShellQuote(Home().string()) + " --global " +
            vesk2test::ShellQuote(Global().string()) + " " + c.args + " 2>&1");
        if (c.date) {
            EXPECT_EQ(run.status, 2) << c.args << "\n" << run.out;
            EXPECT_NE(run.out.find(std::string("bad date for --at: ") + c.date), std::string::npos)
                << c.args << "\n"
                << run.out;
        } else {
            // An accepted date need not make the chain verify: both dates lie before its leaf link
            // begins, so just the usage status is ruled out.
            EXPECT_NE(run.status, 2) << c.args << "\n" << run.out;
            EXPECT_EQ(run.out.find("bad date"), std::string::npos) << c.args << "\n" << run.out;
        }
    }
}

TEST_F(CertCli, EveryCommandHasHelp) {
    for (const char* args : {"cert --help", "cert show --help", "crl --help", "crl import --help",
                             "init --help", "--help"}) {
        const vesk2test::CommandRun run = Vesk2(args);
        EXPECT_EQ(run.status, 0) << args;
        // Leaving out the first letter matches Usage and usage alike. The text must arrive on
        // standard output, since Vesk2 drops stderr.
        EXPECT_NE(run.out.find("sage: vesk2"), std::string::npos) << args;
    }
}

}  // namespace
}  // namespace certapitest
