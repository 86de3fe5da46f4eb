// SPDX-License-Identifier: Apache-2.0
#include "failure_report.h"

#include <cstdio>

#include "cli/system.h"

namespace vesk2::cli {
namespace {

// A failure record, released with the holder.
class FailureRecord {
  public:
    // The holder starts out null and stays so when the caller skips the library call, as both
    // account functions do for code 0.
    FailureRecord() = default;
    ~FailureRecord() { Vesk2FreeFailureA(record_); }
    // A copy would share record_, and both destructors would then release the same record.
    FailureRecord(const FailureRecord&) = delete;
    FailureRecord& operator=(const FailureRecord&) = delete;

    // Meant for one library call per holder: a second call through this address would overwrite
    // the first pointer, and the first record would never be released.
    Vesk2FailureA** Out() { return &record_; }
    const Vesk2FailureA* get() const { return record_; }

  private:
    Vesk2FailureA* record_ = nullptr;
};

// Null becomes JSON null; other text goes through ShownText first, as the sentence and the log
// lines do.
Json Text(const char* text) {
    return text ? Json(ShownText(text)) : Json(nullptr);
}

// The record's fields that its cause sets, for --json (docs/json.md).
Json FailureJson(const Vesk2FailureA& r) {
    const char* name = Vesk2CauseNameA(r.cause);
    Json out{{"cause", name ? name : "VESK2_CAUSE_UNKNOWN"}};
    // Position 0 is a real position, so a negative number marks an unset one; the zero test used
    // for the counts below would lose it.
    if (r.position >= 0) out["position"] = r.position;
    if (r.subjectKeyHash) out["subjectKeyHash"] = Text(r.subjectKeyHash);
    if (r.issuerKeyHash) out["issuerKeyHash"] = Text(r.issuerKeyHash);
    // One set end is enough to write both, so a reader finds the pair or neither. With
    // certNotBefore 0 and certNotAfter set, notBefore is still written, as TimeJson gives it for
    // 0.
    if (r.certNotBefore || r.certNotAfter) {
        out["notBefore"] = TimeJson(r.certNotBefore);
        out["notAfter"] = TimeJson(r.certNotAfter);
    }
    if (r.checkedFrom || r.checkedUntil) {
        out["checkedFrom"] = TimeJson(r.checkedFrom);
        out["checkedUntil"] = TimeJson(r.checkedUntil);
    }
    if (r.requestedTag) out["requestedTag"] = Text(r.requestedTag);
    if (r.grantedTag) out["grantedTag"] = Text(r.grantedTag);
    if (r.crlTag) out["crlTag"] = Text(r.crlTag);
    if (r.path) out["path"] = r.path;
    if (r.storePath) out["storePath"] = r.storePath;
    if (r.storeReason) out["storeReason"] = r.storeReason;
    if (r.entry) {
        out["entry"] = r.entry;
        out["entryKind"] = r.entryKind;
    }
    // One nonzero count brings in all four: 2 changed entries and nothing else gives changed 2,
    // missing 0, extra 0, unreadable 0.
    if (r.changedCount || r.missingCount || r.extraCount || r.unreadableCount) {
        out["changed"] = r.changedCount;
        out["missing"] = r.missingCount;
        out["extra"] = r.extraCount;
        out["unreadable"] = r.unreadableCount;
    }
    if (r.sizeLimit) {
        out["fileSize"] = r.fileSize;
        out["sizeLimit"] = r.sizeLimit;
    }
    // The test is on the number needed, so a threshold met by nobody still shows thresholdMet 0.
    if (r.thresholdNeeded) {
        out["thresholdNeeded"] = r.thresholdNeeded;
        out["thresholdMet"] = r.thresholdMet;
    }
    return out;
}

// A store folder the library chose itself (no --global, no VESK2_GLOBAL)
// and found wanting: the sentence names it, the tool adds its own option.
bool DefaultStoreFailed(std::uint32_t cause) {
    return Stores().global.empty() &&
           (cause == VESK2_CAUSE_STORE_MISSING || cause == VESK2_CAUSE_NO_ACL_ENTRIES);
}

// Here code is what the failed call returned, while result only tells whether fetching its record
// worked. Success leaves both reasons and failure empty; a failure without a record still gets one
// reason, but failure stays null.
Account FromRecord(std::uint32_t code, std::uint32_t result, const Vesk2FailureA* record) {
    Account out;
    out.code = code;
    if (code == 0) return out;
    if (result != 0 || !record) {
        // No account (memory ran out while handing it out, or a library
        // without one for this call): the code's own explanation.
        out.reasons.push_back({Explain(code), StatusOfCode(code)});
        return out;
    }
    // Both reasons below share this status. The library's sentence is pushed first because
    // StatusOf reads the front reason. For a missing default store the cause gives kExitNotFound,
    // so the sentence and the hint both carry 7 and the tool exits with 7.
    const ExitStatus status = StatusOfCause(record->cause, code);
    out.reasons.push_back({ShownSentence(record->sentence), status});
    if (DefaultStoreFailed(record->cause))
        out.reasons.push_back(
            {"That is the default global store; choose another with --global DIR or VESK2_GLOBAL.",
             status});
    out.failure = FailureJson(*record);
    return out;
}

// The level is ignored here, since the sink is registered with its limit. A null function or text
// counts as empty, and the joined line is escaped as a whole before it is printed.
void PrintLine(void*, std::int32_t, const char* function, const char* text) {
    const std::string line =
        ShownText(std::string(function ? function : "") + ": " + (text ? text : ""));
    std::fprintf(ToolErrors(), "library: %s\n", line.c_str());
}

}  // namespace

// The record is fetched only for a failing code. It lives until this function returns, so
// FromRecord can read its strings while building the account.
Account ContextAccount(Vesk2ManifestContext* context, std::uint32_t code) {
    FailureRecord record;
    const std::uint32_t result = code == 0 ? 0 : Vesk2ManifestFailureA(context, record.Out());
    return FromRecord(code, result, record.get());
}

// Call it on the thread that made the failing call, before that thread calls another export, or
// the record may describe the wrong call.
Account ThreadAccount(std::uint32_t code) {
    FailureRecord record;
    const std::uint32_t result = code == 0 ? 0 : Vesk2LastFailureA(record.Out());
    return FromRecord(code, result, record.get());
}

// The code must not be 0: StatusOf tests it first and would return success whatever status is
// given here. The failure field stays null, as no library record exists.
Account ToolAccount(std::uint32_t code, const std::string& text, ExitStatus status) {
    Account out;
    out.code = code;
    out.reasons.push_back({text, status});
    return out;
}

ExitStatus StatusOfCause(std::uint32_t cause, std::uint32_t code) {
    // The code matters only for VESK2_CAUSE_NONE, VESK2_CAUSE_CRL_NOT_VALID and causes not listed;
    // for the others the cause alone decides.
    switch (cause) {
        case VESK2_CAUSE_NONE:
            return code == 0 ? kExitSuccess : StatusOfCode(code);
        case VESK2_CAUSE_OUT_OF_MEMORY:
            return kExitFailure;
        case VESK2_CAUSE_INVALID_ARGUMENT:
            return kExitUsage;
        case VESK2_CAUSE_MANIFEST_MISSING:
        case VESK2_CAUSE_MANIFEST_UNREADABLE:
        case VESK2_CAUSE_STORE_MISSING:
        case VESK2_CAUSE_STORE_REFUSED:
        case VESK2_CAUSE_FILE_MISSING:
        case VESK2_CAUSE_FILE_UNREADABLE:
        case VESK2_CAUSE_FOLDER_MISSING:
        case VESK2_CAUSE_NOT_A_FOLDER:
            return kExitNotFound;
        case VESK2_CAUSE_MANIFEST_EMPTY:
        case VESK2_CAUSE_MANIFEST_TOO_LARGE:
        case VESK2_CAUSE_MANIFEST_MALFORMED:
        case VESK2_CAUSE_MANIFEST_VERSION:
        case VESK2_CAUSE_MANIFEST_TYPE:
        case VESK2_CAUSE_BODY_MALFORMED:
        case VESK2_CAUSE_CHAIN_MALFORMED:
        case VESK2_CAUSE_FILE_MALFORMED:
            return kExitMalformed;
        case VESK2_CAUSE_CONTENT_HASH:
        case VESK2_CAUSE_SIGNATURE:
        case VESK2_CAUSE_CRL_SIGNATURE:
        case VESK2_CAUSE_ENTRIES_DIFFER:
        case VESK2_CAUSE_ENTRIES_MISSING:
        case VESK2_CAUSE_EXTRA_ENTRIES:
        case VESK2_CAUSE_OTHER_FOLDER:
            return kExitTampered;
        case VESK2_CAUSE_FILES_ONLY_REFUSED:
        case VESK2_CAUSE_TAG_NOT_GRANTED:
        case VESK2_CAUSE_CERT_EXPIRED:
        case VESK2_CAUSE_CERT_NOT_YET_VALID:
        case VESK2_CAUSE_CERT_OUTSIDE_PERIOD:
        case VESK2_CAUSE_UNTRUSTED_ROOT:
        case VESK2_CAUSE_BROKEN_DELEGATION:
        case VESK2_CAUSE_THRESHOLD_NOT_MET:
        case VESK2_CAUSE_CHAIN_ORDER:
        // A list with the wrong tag or without authority is a trust failure (4), whereas a missing
        // list below counts as revocation that cannot be checked (5).
        case VESK2_CAUSE_CRL_WRONG_TAG:
        case VESK2_CAUSE_CRL_NOT_AUTHORIZED:
        case VESK2_CAUSE_NO_ACL_ENTRIES:
            return kExitUntrusted;
        case VESK2_CAUSE_CERT_REVOKED:
        case VESK2_CAUSE_CRL_MISSING:
            return kExitRevoked;
        case VESK2_CAUSE_CRL_NOT_VALID:
            // A list a certificate requires (73: revocation cannot be
            // checked), or the list a command checks (51, 52: not valid then).
            return StatusOfCode(code);
        default:
            return StatusOfCode(code);
    }
}

// The code comes before the reasons, so success is 0 even if reasons were present, and a failure
// without reasons still gets its code's status.
int StatusOf(const Account& account) {
    if (account.code == 0) return kExitSuccess;
    return account.reasons.empty() ? StatusOfCode(account.code) : account.reasons.front().status;
}

std::vector<std::string> Texts(const Account& account) {
    std::vector<std::string> out;
    for (const Reason& r : account.reasons) out.push_back(r.text);
    return out;
}

void Report(const Account& account) {
    // Quiet drops only the text; the exit status comes from StatusOf and is unaffected.
    if (Output().quiet) return;
    for (const Reason& r : account.reasons)
        std::fprintf(ToolErrors(), "vesk2: %s\n", r.text.c_str());
}

void ShowLibraryLines() {
    // Every level: the library's own lines are 5, the per-entry ones 6.
    Vesk2SetLogSinkA(PrintLine, nullptr, 6);
}

}  // namespace vesk2::cli
