// SPDX-License-Identifier: Apache-2.0
// vesk2 cert show|verify|find: certificate files through the library's
// certificate exports.
#include "cert_commands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/system.h"
#include "cli_dates.h"
#include "cli_output.h"
#include "failure_report.h"
#include "holders.h"
#include "vesk2.h"

namespace vesk2::cli {
namespace {

// Implements the cert subcommands show, verify and find on top of the library's C exports. Show
// and verify turn the library's result code into an Account, which supplies the report, the
// printed result and the exit status; find only lists names. The subcommands share one Options
// object, which the command-line parser fills before a run function reads it. Output() decides
// between quiet, JSON and text, and the helpers turn records into either printed form.
std::string HexBytes(const void* bytes, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // Must be unsigned: a byte above 0x7f held in a signed char would shift to a negative
        // index. Byte 0xa5 gives index 10 and then 5, so "a5".
        const unsigned char c = static_cast<const unsigned char*>(bytes)[i];
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The printable hash element "(hash ALG DIGEST)" of a record, its digest
// in raw bytes, split into the algorithm name and the digest's hex digits.
struct SignatureDigest {
    std::string algorithm;
    std::string digest;
};

// The digest is raw and may contain zero bytes, spaces or parentheses. The text is therefore built
// from its stored length, the algorithm ends at the first space after the prefix, and only the
// last byte is tested for the closing parenthesis. A record without a signature gives two empty
// strings.
SignatureDigest ReadSignature(const Vesk2CertRecord& record) {
    SignatureDigest out;
    if (!record.signature) return out;
    const std::string text(record.signature, record.signatureLength);
    const std::string prefix = "(hash ";
    const std::size_t space = text.find(' ', prefix.size());
    // Text of another shape is kept rather than dropped: all of it is shown as hex, with no
    // algorithm name. The prefix test must come first, because it already rejects empty text, on
    // which back() is undefined.
    if (text.compare(0, prefix.size(), prefix) != 0 || space == std::string::npos ||
        text.back() != ')') {
        out.digest = HexBytes(text.data(), text.size());
        return out;
    }
    out.algorithm = text.substr(prefix.size(), space - prefix.size());
    // Leaves out the separating space and the closing parenthesis. For "(hash md5 XY)" the space
    // is at 9 and the size is 13, so 13 - 9 - 2 = 2 bytes are taken from offset 10. The
    // subtraction cannot wrap, since the last byte is a parenthesis and so lies after the space.
    out.digest = HexBytes(text.data() + space + 1, text.size() - space - 2);
    return out;
}

// Zero stands for a missing bound, so the epoch itself cannot be shown as a date.
std::string Bound(std::int64_t seconds) {
    return seconds ? FormatDate(seconds) : "-";
}

void PrintRecordText(const Vesk2CertRecord& record, int index) {
    const SignatureDigest signature = ReadSignature(record);
    std::fprintf(ToolOutput(), "certificate %d:\n", index);
    std::fprintf(ToolOutput(), "  tag:        %s\n",
                 record.tag ? ShownText(record.tag).c_str() : "-");
    std::fprintf(ToolOutput(), "  owner:      %s\n",
                 record.owner ? ShownText(record.owner).c_str() : "-");
    std::fprintf(ToolOutput(), "  not before: %s\n", Bound(record.notBefore).c_str());
    std::fprintf(ToolOutput(), "  not after:  %s\n", Bound(record.notAfter).c_str());
    std::fprintf(ToolOutput(), "  propagate:  %s\n", record.propagate ? "yes" : "no");
    if (record.publicKey) {
        std::fprintf(ToolOutput(), "  key:        %u bytes (DER)\n", record.publicKeyLength);
    } else {
        std::fprintf(ToolOutput(), "  key:        - (the subject is not a public key)\n");
    }
    std::fprintf(ToolOutput(), "  signature:  %s %s\n", signature.algorithm.c_str(),
                 signature.digest.c_str());
}

// A null pointer becomes JSON null, which keeps a missing field distinct from an empty text.
Json OptionalText(const char* text) {
    return text ? Json(ShownText(text)) : Json(nullptr);
}

Json RecordJson(const Vesk2CertRecord& record) {
    const SignatureDigest signature = ReadSignature(record);
    Json out{{"tag", OptionalText(record.tag)},
             {"owner", OptionalText(record.owner)},
             {"notBefore", TimeJson(record.notBefore)},
             {"notAfter", TimeJson(record.notAfter)},
             {"propagate", record.propagate != 0}};
    // JSON carries the whole key in hex, where the text form gives just its length.
    out["subjectKey"] =
        record.publicKey ? Json(HexBytes(record.publicKey, record.publicKeyLength)) : Json(nullptr);
    out["signature"] = Json{{"hash", signature.algorithm}, {"digest", signature.digest}};
    return out;
}

// The period a verification checks: the present time unless told otherwise.
struct Period {
    // An empty string means that the option was not given; Bounds depends on this.
    std::string at, notBefore, notAfter;
    bool anyTime = false;
};

// CLI11 binds these fields by reference and writes them while parsing, so p must still exist then.
void AddPeriodOptions(CLI::App& app, Period& p) {
    app.add_option("--at", p.at, "check at this time instead of the present (UTC)")
        ->type_name("DATE");
    app.add_flag("--any-time", p.anyTime, "check no time at all");
    app.add_option("--not-before", p.notBefore,
                   "check a period from this date; alone it keeps its own meaning (see below)")
        ->type_name("DATE");
    app.add_option("--not-after", p.notAfter, "check a period up to this date")->type_name("DATE");
}

// The two bounds to pass to the library.
std::pair<std::int64_t, std::int64_t> Bounds(const Period& p) {
    // Counts the ways of choosing a time. The two period options form one way, so --not-before
    // with --not-after counts 1, while --at with --not-after counts 2 and is refused.
    const int given = !p.at.empty() + p.anyTime + (!p.notBefore.empty() || !p.notAfter.empty());
    if (given > 1)
        throw UsageError("--at, --any-time and --not-before/--not-after exclude each other");
    // Two zeros ask the library to check no time.
    if (p.anyTime) return {0, 0};
    if (!p.at.empty()) {
        // Equal bounds narrow the period to a single moment.
        const std::int64_t at = DateOption(p.at, "--at");
        return {at, at};
    }
    // The side not given goes to DateOption as an empty string, so the meaning of a single date is
    // not decided here.
    if (!p.notBefore.empty() || !p.notAfter.empty())
        return {DateOption(p.notBefore, "--not-before"), DateOption(p.notAfter, "--not-after")};
    // The clock is read once so that both bounds are the same moment.
    const std::int64_t now = Now();
    return {now, now};
}

// What the subcommands read from the command line.
struct Options {
    std::string file, folder, tag;
    Period period;
};

int RunShow(const std::string& file) {
    CertRecords records;
    const std::uint32_t code = Vesk2CertReadA(records.Out(), file.c_str());
    if (code != 0) {
        const Account account = ThreadAccount(code);
        Report(account);
        PrintResult("cert show", code, Texts(account), account.failure);
        return StatusOf(account);
    }
    // Comes after the failure branch, so a failed read still goes through Report and still sets
    // the exit status.
    if (Output().quiet) return 0;
    if (Output().json) {
        Json out = ResultJson("cert show", 0);
        // Created before the loop, so a file without records gives an empty array and not a
        // missing member.
        out["certificates"] = Json::array();
        for (const Vesk2CertRecord* r = records.get(); r; r = r->next)
            out["certificates"].push_back(RecordJson(*r));
        PrintJson(out);
    } else {
        int index = 1;
        for (const Vesk2CertRecord* r = records.get(); r; r = r->next) PrintRecordText(*r, index++);
        if (!records.get()) std::fprintf(ToolOutput(), "no certificates\n");
    }
    return 0;
}

Command ShowCommand(const std::shared_ptr<Options>& o) {
    Command show;
    show.name = "show";
    show.usage = "vesk2 cert show FILE";
    show.about =
        "Prints every certificate of a certificate file: tag, owner, validity, propagation,\n"
        "subject key and signature digest. FILE is a bare name in the home store\n"
        "(HOME/cert/NAME.cert) or a path (\".cert\" is added when missing).";
    show.options = [o](CLI::App& app) {
        app.add_option("FILE", o->file, "the certificate file")->required();
    };
    show.run = [o] { return RunShow(o->file); };
    return show;
}

int RunVerify(const Options& o) {
    // Worked out first, so conflicting time options throw before the library is called.
    const auto [notBefore, notAfter] = Bounds(o.period);
    CertRecords records;
    std::uint32_t code = Vesk2CertReadA(records.Out(), o.file.c_str());
    std::string asked = o.tag;
    // Three cases: records that were read are verified directly; a successful read without records
    // lets the library verify the file by name; a failed read skips verification and keeps its own
    // code for the report below.
    if (code == 0 && records.get()) {
        // A tag from --tag wins over the first record's own. If neither exists, asked stays empty
        // and is passed on as an empty string.
        if (asked.empty() && records.get()->tag) asked = records.get()->tag;
        code = Vesk2CertVerify(records.get(), asked.c_str(), notBefore, notAfter);
    } else if (code == 0) {
        code = Vesk2CertVerifyFileA(o.file.c_str(), asked.c_str(), notBefore, notAfter);
    }
    // Success takes this path as well, with code 0, so a verification prints its result either
    // way.
    const Account account = ThreadAccount(code);
    Report(account);
    PrintResult("cert verify", code, Texts(account), account.failure);
    return StatusOf(account);
}

Command VerifyCommand(const std::shared_ptr<Options>& o) {
    Command verify;
    verify.name = "verify";
    verify.usage =
        "vesk2 cert verify FILE [--tag TEXT] [--at DATE | --any-time | --not-before DATE "
        "--not-after DATE]";
    verify.about =
        "Checks a certificate file's chain: its signatures, its revocation status and its\n"
        "authorization through the ACL for the tag (default: the first certificate's own tag).\n"
        "Without dates the chain must be valid at the present time; --at checks another time,\n"
        "--any-time no time. --not-before and --not-after give the period the library checks\n"
        "(a single one bounds the period on that side only).";
    verify.options = [o](CLI::App& app) {
        app.add_option("FILE", o->file, "the certificate file")->required();
        app.add_option("--tag", o->tag, "the tag the chain must grant")->type_name("TEXT");
        AddPeriodOptions(app, o->period);
    };
    verify.run = [o] { return RunVerify(*o); };
    return verify;
}

int RunFind(const std::string& folder) {
    // No folder is passed as null, not as an empty string, to get the default folder.
    FileItem* list = CertFindA(folder.empty() ? nullptr : folder.c_str());
    const EntryList names = ReadList(list, Output().json);
    // The list is freed before the names are printed, so names must not depend on it after this
    // point.
    FreeFileItemList(list);
    if (Output().quiet) return 0;
    if (Output().json) {
        Json out{{"schema", kJsonSchema}, {"command", "cert find"}};
        // An empty list gives an empty array here and no lines in text form; both end with status
        // 0.
        out["certificates"] = Json::array();
        for (std::size_t i = 0; i < names.size(); ++i)
            out["certificates"].push_back(std::string(names.Name(i)));
        PrintJson(out);
    } else {
        for (std::size_t i = 0; i < names.size(); ++i)
            std::fprintf(ToolOutput(), "%s\n", std::string(names.Name(i)).c_str());
    }
    return 0;
}

Command FindCommand(const std::shared_ptr<Options>& o) {
    Command find;
    find.name = "find";
    find.usage = "vesk2 cert find [FOLDER]";
    find.about = "Lists the certificate files of FOLDER (default: the home store's cert folder).";
    find.options = [o](CLI::App& app) {
        app.add_option("FOLDER", o->folder, "the folder to list");
    };
    find.run = [o] { return RunFind(o->folder); };
    return find;
}

}  // namespace

Command CertCommand() {
    // One object serves the three subcommands. Their callbacks copy the shared_ptr, so it lives on
    // after this function returns, and what the options callback binds is what the run callback
    // later reads. Show and verify both store FILE in the same field, which works because the
    // subcommand that runs reads what was parsed for it.
    auto o = std::make_shared<Options>();
    Command cert;
    cert.name = "cert";
    cert.about = "Reads, verifies and lists certificate files.";
    cert.children = {ShowCommand(o), VerifyCommand(o), FindCommand(o)};
    return cert;
}

}  // namespace vesk2::cli
