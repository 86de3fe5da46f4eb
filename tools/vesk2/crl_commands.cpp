// SPDX-License-Identifier: Apache-2.0
// vesk2 crl show|verify|find|import: revocation-list sequences through the
// library's revocation-list exports.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "cert_commands.h"
#include "cli/system.h"
#include "cli_dates.h"
#include "cli_output.h"
#include "failure_report.h"
#include "holders.h"
#include "vesk2.h"

namespace vesk2::cli {
namespace fs = std::filesystem;
namespace {

// A bound of 0 means none and shows as "-", matching the null that TimeJson writes for it in JSON.
std::string Bound(std::int64_t seconds) {
    return seconds ? FormatDate(seconds) : "-";
}

// The record of a read or a look-up; its account when that failed.
int PrintRecord(const char* command, std::uint32_t code, const Vesk2CrlRecord* record) {
    // A null record counts as a failure even when the code is 0, so the lines below may read the
    // record freely. The exit status then comes from the account, not from the code itself.
    if (code != 0 || !record) {
        const Account account = ThreadAccount(code);
        Report(account);
        PrintResult(command, code, Texts(account), account.failure);
        return StatusOf(account);
    }
    // Quiet is tested only after the failure branch, so a failed read still passes through Report
    // and returns its status.
    if (Output().quiet) return 0;
    if (Output().json) {
        Json out = ResultJson(command, 0);
        // The tag is escaped here as in the text form, so control characters in a list's tag do
        // not reach the output raw. A missing tag is null in JSON and "-" in text.
        out["tag"] = record->tag ? Json(ShownText(record->tag)) : Json(nullptr);
        out["notBefore"] = TimeJson(record->notBefore);
        out["notAfter"] = TimeJson(record->notAfter);
        PrintJson(out);
    } else {
        std::fprintf(ToolOutput(), "tag:        %s\n",
                     record->tag ? ShownText(record->tag).c_str() : "-");
        std::fprintf(ToolOutput(), "not before: %s\n", Bound(record->notBefore).c_str());
        std::fprintf(ToolOutput(), "not after:  %s\n", Bound(record->notAfter).c_str());
    }
    return 0;
}

// One object serves the four subcommands: `file` is the list for show and verify but the folder
// for import, and `tag` is the --tag of verify or the TAG of find. Dates stay as text until
// RunVerify reads them, where an empty string stands for an option that was not given.
struct Options {
    std::string file, tag, at, notBefore, notAfter;
    bool anyTime = false;
    bool tagGiven = false;
};

// What became of one list offered by an import.
struct Offered {
    // File and tag are kept as the library gave them and escaped only in PrintImport, so RunImport
    // sorts by the real bytes of the name.
    std::string file;
    std::string tag;
    std::string outcome;  // "written", "kept", "refused"
    // Empty for a written list; PrintImport then leaves it out of the text line and writes null in
    // JSON.
    std::string why;
};

// The tool's words for one record of the library's report.
Offered Describe(const Vesk2CrlOfferA& offer) {
    // The outcome starts as "refused", and only the written and kept cases change it, so an
    // outcome this switch does not know also counts as refused. Null names become empty strings.
    Offered o{offer.file ? offer.file : "", offer.tag ? offer.tag : "", "refused", ""};
    const auto because = [&offer](const std::string& what) {
        return what + " (" + std::to_string(Shown(offer.code)) + " " + Message(offer.code) + ")";
    };
    switch (offer.outcome) {
        case VESK2_CRL_WRITTEN:
            o.outcome = "written";
            break;
        case VESK2_CRL_UNREADABLE:
            o.why = because("it does not read");
            break;
        case VESK2_CRL_UNTRUSTED:
            o.why = because("it is not signed by an authority the ACL trusts for its tag");
            break;
        case VESK2_CRL_KEPT_NEWER:
        case VESK2_CRL_KEPT_LONGER:
            o.outcome = "kept";
            // The wording follows the dates, not which of the two codes came. Equal dates must be
            // tested first, since they would also pass the next test. If the stored list was
            // issued on 1 June, one offered from 1 May gets the second sentence; one from 1 July
            // that ends too early gets the third.
            if (offer.storedNotBefore == offer.notBefore &&
                offer.storedNotAfter == offer.notAfter) {
                o.why = "the store already holds a list of this tag of the same dates";
            } else if (offer.notBefore <= offer.storedNotBefore) {
                o.why = "the stored list of this tag was issued " + Bound(offer.storedNotBefore) +
                        ", not before this one";
            } else {
                o.why = "the stored list of this tag is valid until " +
                        Bound(offer.storedNotAfter) + ", which this one does not outlast";
            }
            break;
        default:  // another tag's list holds its store file, or the write failed
            o.why = "the library did not store it";
            break;
    }
    return o;
}

// The lists of an import, as the library reports them.
struct ImportReport {
    std::vector<Offered> offered;
    bool lost = false;  // a record could not be kept (memory)

    // Static, so that it can be passed as a plain function pointer; `user` is the ImportReport
    // that RunImport hands over beside it.
    static void Collect(void* user, const Vesk2CrlOfferA* offer) {
        auto* report = static_cast<ImportReport*>(user);
        try {
            report->offered.push_back(Describe(*offer));
        } catch (...) {  // nothing may leave a callback of the library
            // Building the strings or growing the vector can throw. The failure is only noted
            // here, later offers are still collected, and RunImport throws once the library has
            // returned.
            report->lost = true;
        }
    }
};

// The import's account: the library's, unless nothing was offered or
// every list was refused, which the tool does not count as success.
Account ImportAccount(const std::string& folder, std::uint32_t code,
                      const std::vector<Offered>& offered) {
    // This must come before the all_of test, which is true for an empty range: a folder without
    // lists would otherwise be reported as one whose lists were all refused.
    if (offered.empty()) {
        return ToolAccount(code, "The folder " + ShownText(folder) + " holds no *.crl file.",
                           kExitNotFound);
    }
    const bool allRefused = std::all_of(offered.begin(), offered.end(),
                                        [](const Offered& o) { return o.outcome == "refused"; });
    // A single written or kept list is enough to pass this test: with nine refused and one kept,
    // the account is the library's own.
    if (allRefused)
        return ToolAccount(code, "No list was stored: every list was refused.", kExitUntrusted);
    return ThreadAccount(code);
}

// The text form prints no reasons, as RunImport has already passed the account to Report; the JSON
// form carries them in the object. A text line reads like "kept a.crl (revoke updates): the store
// already holds a list of this tag of the same dates".
void PrintImport(std::uint32_t code, const Account& account, const std::vector<Offered>& offered) {
    if (Output().quiet) return;
    if (!Output().json) {
        std::fprintf(ToolOutput(), "result: %lld %s\n", Shown(code), Message(code).c_str());
        for (const Offered& o : offered) {
            // The strings built inside the arguments live until the whole call ends, so their
            // c_str() pointers stay valid while fprintf reads them.
            std::fprintf(ToolOutput(), "%s %s%s%s%s\n", o.outcome.c_str(),
                         ShownText(o.file).c_str(),
                         o.tag.empty() ? "" : (" " + ShownText(o.tag)).c_str(),
                         o.why.empty() ? "" : ": ", o.why.c_str());
        }
        return;
    }
    Json out = ResultJson("crl import", code);
    out["reasons"] = Texts(account);
    out["failure"] = account.failure.is_object() ? account.failure : Json(nullptr);
    // Set before the loop so that an import without lists still has the key, with an empty array.
    out["lists"] = Json::array();
    for (const Offered& o : offered) {
        Json item{{"file", ShownText(o.file)},
                  {"tag", o.tag.empty() ? Json(nullptr) : Json(ShownText(o.tag))},
                  {"outcome", o.outcome}};
        item["why"] = o.why.empty() ? Json(nullptr) : Json(o.why);
        out["lists"].push_back(item);
    }
    PrintJson(out);
}

int RunImport(const std::string& folder) {
    std::error_code error;
    // With the error_code overload a path that cannot be examined does not throw; it counts as no
    // folder and ends the command here, before the library is called.
    if (!fs::is_directory(PathFromUtf8(folder), error)) {
        const Account account =
            ToolAccount(VESK2_ERR_FIND_DIR, "The folder " + ShownText(folder) + " does not exist.",
                        kExitNotFound);
        Report(account);
        PrintResult("crl import", VESK2_ERR_FIND_DIR, Texts(account), account.failure);
        return kExitNotFound;
    }
    // The library offers each list to the store and says what became of it.
    ImportReport report;
    // `report` is filled through Collect during this call and is complete only when the call
    // returns.
    const std::uint32_t code =
        Vesk2CrlImportReportA(folder.c_str(), nullptr, &ImportReport::Collect, &report);
    // Checked before anything is printed or judged: with a record lost, the remaining ones could
    // wrongly look like an empty folder or one with every list refused.
    if (report.lost) throw std::bad_alloc();
    // The report comes in the order of UTF-16 names; the tool lists by bytes.
    std::stable_sort(report.offered.begin(), report.offered.end(),
                     [](const Offered& a, const Offered& b) { return a.file < b.file; });
    // The account is chosen from the collected offers as well as the code, so a code of 0 can
    // still end in a failing status.
    const Account account = ImportAccount(folder, code, report.offered);
    Report(account);
    PrintImport(code, account, report.offered);
    // An account without reasons is success; with several, the first one decides the exit status.
    return account.reasons.empty() ? kExitSuccess : account.reasons.front().status;
}

// The options are bound to fields of `o` when the command line is set up and read later in `run`.
// Both lambdas hold the shared pointer by value, which keeps those fields alive after this
// function has returned.
Command ShowCommand(const std::shared_ptr<Options>& o) {
    Command show;
    show.name = "show";
    show.usage = "vesk2 crl show FILE";
    show.about =
        "Prints a revocation list's tag and validity. FILE is a path, or a bare name in the\n"
        "global store (GLOBAL/cert/NAME.crl); a path where no file lies is looked up in the\n"
        "store under its file name.";
    show.options = [o](CLI::App& app) {
        app.add_option("FILE", o->file, "the revocation list")->required();
    };
    show.run = [o] {
        CrlRecord record;
        const std::uint32_t code = Vesk2CrlReadA(record.Out(), o->file.c_str(), nullptr);
        return PrintRecord("crl show", code, record.get());
    };
    return show;
}

int RunVerify(const Options& o) {
    // Each way of giving a time adds one, and the two period options together count once:
    // --not-before with --not-after gives 1, while --at with --not-after gives 2 and is refused.
    const int given = !o.at.empty() + o.anyTime + (!o.notBefore.empty() || !o.notAfter.empty());
    if (given > 1)
        throw UsageError("--at, --any-time and --not-before/--not-after exclude each other");
    // Both bounds come from one reading of the clock, so the default is a single instant; two
    // readings could fall in different seconds. The count above lets at most one of the following
    // blocks replace it.
    std::int64_t notBefore = Now(), notAfter = notBefore;
    if (o.anyTime) notBefore = notAfter = 0;
    if (!o.at.empty()) notBefore = notAfter = DateOption(o.at, "--at");
    if (!o.notBefore.empty() || !o.notAfter.empty()) {
        // Both bounds are replaced together. An option left out is an empty text, for which
        // DateOption gives 0, so --not-before alone passes its date and 0 rather than its date and
        // the present time.
        notBefore = DateOption(o.notBefore, "--not-before");
        notAfter = DateOption(o.notAfter, "--not-after");
    }
    // An empty tag is passed as null, so --tag "" acts as if the option had not been given.
    const char* tag = o.tag.empty() ? nullptr : o.tag.c_str();
    const std::uint32_t code =
        Vesk2CrlVerifyFileA(o.file.c_str(), tag, notBefore, notAfter, nullptr);
    const Account account = ThreadAccount(code);
    Report(account);
    PrintResult("crl verify", code, Texts(account), account.failure);
    return StatusOf(account);
}

Command VerifyCommand(const std::shared_ptr<Options>& o) {
    Command verify;
    verify.name = "verify";
    verify.usage =
        "vesk2 crl verify FILE [--tag TEXT] [--at DATE | --any-time | --not-before DATE "
        "--not-after DATE]";
    verify.about =
        "Checks that an authority of the ACL issued the list. With --tag the list's tag must be\n"
        "exactly that text. Without dates the list must be valid at the present time; --at\n"
        "checks another time, --any-time none; with --not-before and --not-after the list must\n"
        "be valid at some time between them (a single one of the two checks no period).";
    verify.options = [o](CLI::App& app) {
        app.add_option("FILE", o->file, "the revocation list")->required();
        app.add_option("--tag", o->tag, "the tag the list must have")->type_name("TEXT");
        app.add_option("--at", o->at, "check at this time instead of the present (UTC)")
            ->type_name("DATE");
        app.add_flag("--any-time", o->anyTime, "check no time at all");
        app.add_option("--not-before", o->notBefore, "start of the period")->type_name("DATE");
        app.add_option("--not-after", o->notAfter, "end of the period")->type_name("DATE");
    };
    verify.run = [o] { return RunVerify(*o); };
    return verify;
}

int RunFind(const std::string& tag) {
    CrlRecord record;
    const std::uint32_t code = Vesk2CrlFindA(record.Out(), tag.c_str(), nullptr);
    // Success and the other failures go to PrintRecord; only this code gets the tool's own
    // sentence, which names the tag, and the not-found status.
    if (code != VESK2_ERR_ACL_ENTRY_NOT_FOUND) return PrintRecord("crl find", code, record.get());
    // The store's search reports a tag it holds no list for so.
    const Account account = ToolAccount(
        code, "The global store holds no revocation list with the tag " + ShownText(tag) + ".",
        kExitNotFound);
    Report(account);
    PrintResult("crl find", code, Texts(account), account.failure);
    return int(kExitNotFound);
}

Command FindCommand(const std::shared_ptr<Options>& o) {
    Command find;
    find.name = "find";
    find.usage = "vesk2 crl find TAG";
    find.about = "Prints the stored revocation list whose tag is TAG, e.g. '(revoke updates)'.";
    find.options = [o](CLI::App& app) {
        app.add_option("TAG", o->tag, "the list's tag")->required();
    };
    find.run = [o] { return RunFind(o->tag); };
    return find;
}

Command ImportCommand(const std::shared_ptr<Options>& o) {
    Command import;
    import.name = "import";
    import.usage = "vesk2 crl import FOLDER";
    import.about =
        "Offers every *.crl of FOLDER to the store and reports each list: written, kept (and\n"
        "why) or refused. A list that verifies replaces the stored one of its tag when it was\n"
        "issued strictly later and ends no earlier. An import that stores nothing is not a\n"
        "silent success.";
    import.options = [o](CLI::App & app) {
        app.add_option("FOLDER", o->file, "the folder of lists")->required();
};
import.run = [o] { return RunImport(o->file);
};  // namespace
return import;
}  // namespace vesk2::cli

}  // namespace

Command CrlCommand() {
    // The four children share this object, and show, verify and import bind the same `file` field,
    // so it suits a command line that runs one of them. A new subcommand can reuse a field only on
    // that condition.
    auto o = std::make_shared<Options>();
    Command crl;
    crl.name = "crl";
    crl.about = "Reads, verifies, looks up and imports revocation lists.";
    // The group sets no `run` of its own; the work is done by these children, each built with its
    // own options and `run`.
    crl.children = {ShowCommand(o), VerifyCommand(o), FindCommand(o), ImportCommand(o)};
    return crl;
}

}  // namespace vesk2::cli
