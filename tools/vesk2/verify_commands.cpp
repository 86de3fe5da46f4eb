// SPDX-License-Identifier: Apache-2.0
// vesk2 verify, compare, telemetry and message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cert_commands.h"
#include "cli/system.h"
#include "cli_dates.h"
#include "cli_output.h"
#include "exit_status.h"
#include "failure_report.h"
#include "holders.h"
#include "progress.h"
#include "vesk2.h"

namespace vesk2::cli {
namespace {

// Gathers what a finished call left in the context, for RunVerify and CompareCommand. withTime is
// true for verify and false for compare.
Outcome Collect(Vesk2ManifestContext* context, std::uint32_t code, bool withTime) {
    Outcome out;
    out.code = code;
    out.withTime = withTime;
    out.timeOfSigning = GetTimeOfSigning(context);
    // Each list in the one form the output shows.
    const bool exact = Output().json;
    // Quiet output shows no lists, so they stay empty and are not read; the code and the time of
    // signing are set all the same.
    if (Output().quiet) return out;
    // The index alone tells the lists apart: 0 valid, 1 invalid, 2 missing, 3 extra.
    out.lists[0] = ReadList(GetValidEntries(context), exact);
    out.lists[1] = ReadList(GetInvalidEntries(context), exact);
    out.lists[2] = ReadList(GetMissingEntries(context), exact);
    out.lists[3] = ReadList(GetExtraEntries(context), exact);
    return out;
}

// The parser fills these through references. An empty string or a 0 means the option was not
// given, and RunVerify tests for just that.
struct VerifyOptions {
    std::string folder;
    std::string manifest;
    std::string tag;
    std::string aclDir;
    std::string notBefore;
    std::string notAfter;
    bool failOnExtra = false;
    bool checkTop = false;
    bool signedFoldersOnly = false;
    std::vector<std::string> ignored;
    unsigned threads = 0;
};

// Shared by verify and compare. The variable must outlive the parse, and it stays 0 without the
// option, which ApplyThreads then resolves.
void AddThreadsOption(CLI::App& app, unsigned& threads) {
    app.add_option("-j,--threads", threads,
                   "threads that hash the files (default: one per core; 1: one thread)")
        ->type_name("N");
}

// Applies -j to a context: every core when it is not given (0).
void ApplyThreads(Vesk2ManifestContext* context, unsigned threads) {
    // hardware_concurrency may return 0 when the count is not known; one thread is used then.
    if (threads == 0) threads = std::thread::hardware_concurrency();
    SetVerifyThreads(context, threads == 0 ? 1 : threads);
}

// The library verifies at the time of signing the manifest claims, however
// far ahead of the present: a claim beyond the clocks' usual disagreement
// is said, not refused.
void WarnOfFutureSigning(std::int64_t timeOfSigning) {
    constexpr std::int64_t kClockTolerance = 5 * 60;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // Times are in seconds since 1970, and 0 means there is none to judge. With now at 1000, a
    // signing time of 1300 passes silently and 1301 is warned of. The exit status is not touched.
    if (timeOfSigning == 0 || timeOfSigning <= now + kClockTolerance || Output().quiet) return;
    std::fprintf(ToolErrors(),
                 "vesk2: warning: the time of signing %s lies after the present (%s); the "
                 "manifest was verified at the time it claims\n",
                 FormatDate(timeOfSigning).c_str(), FormatDate(now).c_str());
}

int RunVerify(const VerifyOptions& o) {
    // Both dates are parsed before the context is made, so a bad one ends as a usage error with no
    // work done.
    const std::int64_t notBefore = DateOption(o.notBefore, "--not-before");
    const std::int64_t notAfter = DateOption(o.notAfter, "--not-after");
    ManifestContext context;
    std::uint32_t code =
        CreateManifestContextA(context.Out(), o.folder.c_str(), o.manifest.c_str(), o.tag.c_str());
    if (code != 0) {
        // Without a context the cause comes from ThreadAccount; after a verification it comes from
        // ContextAccount. The first reason is replaced before Report and Texts run, so both show
        // the tag's wording.
        Account account = ThreadAccount(code);
        // The tag is the one argument of the call that is parsed.
        if (account.failure.is_object() &&
            account.failure["cause"] == "VESK2_CAUSE_INVALID_ARGUMENT")
            account.reasons.front().text = "The tag " + ShownText(o.tag) + " does not parse (" +
                                           std::to_string(Shown(code)) + " " + Message(code) + ").";
        Report(account);
        PrintResult("verify", code, Texts(account), account.failure);
        return StatusOf(account);
    }
    // The settings below shape the verification, so they are all made before VerifyManifest is
    // called.
    if (o.failOnExtra) FailOnExtraEntries(context.get());
    if (o.checkTop) CheckTopFolder(context.get());
    if (o.signedFoldersOnly) AllowOnlySignedFolders(context.get());
    if (!o.aclDir.empty()) SetExtraAclDirectoryA(context.get(), o.aclDir.c_str());
    for (const auto& name : o.ignored) AddIgnoredEntryA(context.get(), name.c_str());
    ApplyThreads(context.get(), o.threads);
    {
        // The inner block ends the progress line right after the call: it is wiped before anything
        // else is written to standard error, and its callback is removed while the context still
        // exists.
        ProgressLine progress(context.get());
        code = VerifyManifest(context.get(), notBefore, notAfter);
    }
    const Account account = ContextAccount(context.get(), code);
    const Outcome outcome = Collect(context.get(), code, true);
    WarnOfFutureSigning(outcome.timeOfSigning);
    // The cause is said in words before the lists.
    std::fflush(ToolOutput());
    Report(account);
    PrintOutcome("verify", outcome, Texts(account), account.failure);
    return StatusOf(account);
}

}  // namespace

// Both lambdas hold the same shared options, which thus outlive this function: the parse writes
// them and run reads them later.
Command VerifyCommand() {
    auto o = std::make_shared<VerifyOptions>();
    Command c;
    c.name = "verify";
    c.usage = "vesk2 verify FOLDER MANIFEST --tag TEXT [options]";
    c.about =
        "Verifies a folder against its signed manifest for a tag. The manifest's signatures,\n"
        "its certificates' revocation and their authorization through the ACL for the tag\n"
        "are checked, then every file and folder it lists. The lists valid, invalid, missing\n"
        "and extra follow; when the result is not 0 the cause is said on standard error.\n"
        "The chain must be valid at the time of signing the manifest claims, or, when\n"
        "--not-before/--not-after is given, over that period instead.";
    c.options = [o](CLI::App& app) {
        app.add_option("FOLDER", o->folder, "the folder to verify")->required();
        app.add_option("MANIFEST", o->manifest, "its signed manifest")->required();
        app.add_option("--tag", o->tag,
                       "the authorization the signer must hold, e.g. '(install (folder x))'")
            ->type_name("TEXT")
            ->required();
        app.add_option("--acl-dir", o->aclDir, "a further folder of ACL entries")->type_name("DIR");
        app.add_flag("--fail-on-extra", o->failOnExtra,
                     "fail (74) when the folder holds entries the manifest lacks; in a manifest "
                     "that signs folders only the signed subfolders are looked at, and the top "
                     "folder as well with --check-top");
        app.add_flag("--check-top", o->checkTop,
                     "in a manifest that signs folders, list the entries beside the signed "
                     "subfolders as extra too");
        app.add_flag("--signed-folders-only", o->signedFoldersOnly,
                     "refuse (24) manifests that sign only files");
        app.add_option("--ignore", o->ignored,
                       "leave an entry out (relative, e.g. sub/name); repeatable")
            ->type_name("NAME");
        // Both dates are kept as text here and parsed by DateOption in RunVerify, which takes the
        // word "now" as well.
        app.add_option("--not-before", o->notBefore,
                       "start of the period (YYYY-MM-DD_HH:MM:SS, ISO 8601, YYYY-MM-DD; UTC)")
            ->type_name("DATE");
        app.add_option("--not-after", o->notAfter, "end of the period")->type_name("DATE");
        AddThreadsOption(app, o->threads);
    };
    c.run = [o] { return RunVerify(*o); };
    return c;
}

Command CompareCommand() {
    struct Options {
        std::string first, second;
        unsigned threads = 0;
    };
    auto o = std::make_shared<Options>();
    Command c;
    c.name = "compare";
    c.usage = "vesk2 compare MANIFEST1 MANIFEST2";
    c.about =
        "Compares the bodies of two manifests (signatures checked, authorization not). Entries\n"
        "only in MANIFEST1 are missing, only in MANIFEST2 extra, in both but different invalid.";
    c.options = [o](CLI::App& app) {
        app.add_option("MANIFEST1", o->first, "the first manifest")->required();
        app.add_option("MANIFEST2", o->second, "the second manifest")->required();
        AddThreadsOption(app, o->threads);
    };
    c.run = [o] {
        ManifestContext context;
        // The context is made from the first manifest. Comparing needs no folder and no
        // authorization, so "." and an empty tag fill those places.
        std::uint32_t code = CreateManifestContextA(context.Out(), ".", o->first.c_str(), "");
        Account account;
        Outcome outcome;
        if (code == 0) {
            ApplyThreads(context.get(), o->threads);
            // The order of the manifests decides the lists: an entry found only in the second one
            // is extra, one found only in the first is missing.
            code = CompareManifestA(context.get(), o->second.c_str());
            account = ContextAccount(context.get(), code);
            outcome = Collect(context.get(), code, false);
        } else {
            // The context was not made, so there are no lists to collect; the outcome carries the
            // code alone and is printed the same way below.
            account = ThreadAccount(code);
            outcome.code = code;
        }
        std::fflush(ToolOutput());
        Report(account);
        PrintOutcome("compare", outcome, Texts(account), account.failure);
        return StatusOf(account);
    };
    return c;
}

Command TelemetryCommand() {
    struct Options {
        std::string tag;
        std::vector<std::string> pairs;
    };
    auto o = std::make_shared<Options>();
    Command c;
    c.name = "telemetry";
    c.usage = "vesk2 telemetry --tag TEXT [FOLDER MANIFEST]...";
    c.about = "Verifies each folder against its manifest, then prints the telemetry text.";
    c.options = [o](CLI::App& app) {
        // Not marked as required, since telemetry without pairs needs no tag; run checks for it
        // when there are pairs.
        app.add_option("--tag", o->tag, "the tag of every verification")->type_name("TEXT");
        app.add_option("PAIRS", o->pairs, "FOLDER MANIFEST pairs");
    };
    c.run = [o] {
        // The words arrive as one flat list, so an odd count means a folder without its manifest.
        // Both checks come before the first verification, so a usage error leaves nothing half
        // done.
        if (o->pairs.size() % 2 != 0) throw UsageError("telemetry takes FOLDER MANIFEST pairs");
        if (!o->pairs.empty() && o->tag.empty())
            throw UsageError("telemetry needs --tag with FOLDER MANIFEST pairs");
        // Four words make two passes, i = 0 and i = 2, each with a context of its own. A pair that
        // fails does not stop the next one and does not change the exit status; the zeros mean
        // that no period is given.
        for (std::size_t i = 0; i < o->pairs.size(); i += 2) {
            ManifestContext context;
            if (CreateManifestContextA(context.Out(), o->pairs[i].c_str(), o->pairs[i + 1].c_str(),
                                       o->tag.c_str()) == 0)
                VerifyManifest(context.get(), 0, 0);
        }
        // Asked for after the loop, so that the verifications come before the text. A null result
        // is printed as an empty text.
        const char* text = Vesk2GetTelemetry();
        if (Output().quiet) return 0;
        if (Output().json) {
            Json out{{"schema", kJsonSchema}, {"command", "telemetry"}};
            out["telemetry"] = text ? text : "";
            PrintJson(out);
        } else {
            std::fprintf(ToolOutput(), "%s\n", text ? text : "");
        }
        return 0;
    };
    return c;
}

Command MessageCommand() {
    auto code = std::make_shared<std::string>();
    Command c;
    c.name = "message";
    c.usage = "vesk2 message CODE";
    c.about = "Prints the message of a result code and what it means.";
    c.options = [code](CLI::App& app) {
        app.add_option("CODE", *code, "a result code (negative for the trust engine's)")
            ->required();
    };
    c.run = [code] {
        char* end = nullptr;
        // Base 0 lets the prefix choose: "0x10" is 16, "010" is octal 8, "10" is ten.
        const long long value = std::strtoll(code->c_str(), &end, 0);
        // Parsing must have reached the end of the text, so "12x" is refused. The empty text needs
        // its own test, because there the end is reached at once.
        if (code->empty() || !end || *end) throw UsageError("not a number: " + *code);
        // Negative codes wrap modulo 2^32 to their unsigned form: -1 becomes 4294967295.
        const std::uint32_t shown = std::uint32_t(value);
        if (Output().quiet) return 0;
        if (Output().json) {
            PrintJson(ResultJson("message", shown));
        } else {
            std::fprintf(ToolOutput(), "%s\n%s\n", Message(shown).c_str(), Explain(shown));
        }
        // The status tells that the message was printed, not how the code itself is rated.
        return 0;
    };
    return c;
}

}  // namespace vesk2::cli
