// SPDX-License-Identifier: Apache-2.0
#include "interface/failure_sentence.h"

#include <chrono>
#include <cstdio>

#include "platform/text.h"

namespace vesk2::api {
namespace {

using base::FailureAccount;

// A text with its control characters escaped.
std::string Shown(std::string_view text) {
    // The reserve is only a first guess: an escaped byte grows from one character to four, so the
    // string may still reallocate.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative, pass the test below
        // 0x20 and be escaped. The cast keeps the bytes of multi-byte UTF-8 characters intact.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for four characters and the terminator: a line feed (0x0A) becomes the text
            // \x0A, so a name cannot break the sentence over two lines.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Converts before escaping, because the escape loop works on UTF-8 bytes and not on 16-bit units.
std::string Shown(const std::u16string& text) {
    return Shown(platform::ToUtf8(text));
}

// "2026-01-01 00:00:00 UTC"; "-" for 0 (not given).
std::string Date(std::int64_t seconds) {
    // Zero is taken as "no date", so the epoch itself cannot be shown as one.
    if (seconds == 0) return "-";
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(seconds)};
    // floor rounds towards the past, which keeps the remainder non-negative for dates before 1970
    // too: -1 gives 1969-12-31 and 23:59:59. Rounding towards zero would pick 1970-01-01 and leave
    // minus one second.
    const sys_days day = floor<days>(time);
    const year_month_day ymd{day};
    // The time left after whole days, split up: 90061 seconds are one day and 3661 seconds, shown
    // as 1970-01-02 01:01:01.
    const hh_mm_ss<std::chrono::seconds> clock{time - day};
    char text[64];
    // The chrono types cannot go through a variadic call as they are, so each is converted to
    // exactly the int or unsigned that its format expects.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

// The account keeps the code unsigned while the message function takes it signed. The cast keeps
// the bit pattern, so codes from 0x80000000 up arrive as negative numbers.
std::string CodeName(std::uint32_t code) {
    return platform::ToUtf8(::Vesk2ErrorMessage(static_cast<std::int32_t>(code)));
}

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

// Only exactly 1 takes the singular; zero reads as "0 entries".
std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return Number(n) + " " + (n == 1 ? one : many);
}

// "Certificate 2 of the chain (subject key sha256:...)".
std::string Certificate(const FailureAccount& a) {
    // Position 0 is the object certificate and higher positions are printed as they stand. The
    // position must not be negative here, as the cast to unsigned would turn -1 into a huge
    // number; the signature case tests for that before it calls.
    std::string text = a.position == 0
                           ? std::string("The object certificate")
                           : "Certificate " + Number(std::uint64_t(a.position)) + " of the chain";
    // The hash goes in unescaped, unlike names and tags, which pass through Shown.
    if (!a.subjectKeyHash.empty()) text += " (subject key " + a.subjectKeyHash + ")";
    return text;
}

// " at the time of signing T" or " at any time from A to B".
std::string When(const FailureAccount& a, AccountOf of) {
    // Equal bounds mean one moment was checked, and a range is printed otherwise. Both forms start
    // with a space, so callers append them directly to the word before. Only the single moment is
    // worded by the kind of account.
    if (a.checkedFrom == a.checkedUntil)
        return std::string(of == AccountOf::kManifest ? " at the time of signing " : " at ") +
               Date(a.checkedFrom);
    return " at any time from " + Date(a.checkedFrom) + " to " + Date(a.checkedUntil);
}

// A bound that is not given shows as a dash, as in "from - to 2026-01-01 00:00:00 UTC".
std::string Validity(std::int64_t from, std::int64_t to) {
    return "from " + Date(from) + " to " + Date(to);
}

// Each text is a clause that has to fit after "is not used, as" in the sentence for a refused
// store. A value outside the list gets a general clause, so the result is never null and can be
// appended unchecked.
const char* StoreReasonText(Vesk2StoreReason reason) {
    switch (reason) {
        case VESK2_STORE_MISSING:
            return "it does not exist";
        case VESK2_STORE_NOT_A_FOLDER:
            return "it is not a folder";
        case VESK2_STORE_WRITABLE_BY_OTHERS:
            return "it is writable by group or others";
        case VESK2_STORE_WRONG_OWNER:
            return "it is owned by neither root nor the caller";
        case VESK2_STORE_NOT_REGULAR:
            return "it is not a regular file";
        case VESK2_STORE_EMPTY:
            return "it holds no entry";
        case VESK2_STORE_UNREADABLE:
            return "it cannot be read";
        default:
            return "it is refused";
    }
}

// The word stands in brackets after the name of the first entry. Unknown kinds fall back to a
// neutral word instead of null.
const char* KindText(Vesk2EntryKind kind) {
    switch (kind) {
        case VESK2_ENTRY_CHANGED:
            return "changed";
        case VESK2_ENTRY_MISSING:
            return "missing";
        case VESK2_ENTRY_EXTRA:
            return "extra";
        case VESK2_ENTRY_UNREADABLE:
            return "unreadable";
        default:
            return "different";
    }
}

// "1 entry changed, 2 missing and 1 extra" in the folder.
std::string Differences(const FailureAccount& a) {
    // The order of this array is the order in the sentence, whichever counts are largest.
    struct Part {
        std::uint64_t count;
        const char* word;
    } parts[] = {{a.changedCount, "changed"},
                 {a.unreadableCount, "unreadable"},
                 {a.missingCount, "missing"},
                 {a.extraCount, "extra"}};
    std::string text;
    std::size_t shown = 0, total = 0;
    // The number of non-zero parts has to be known before the text is built, since the loop below
    // needs it to recognise the last part.
    for (const Part& p : parts) total += p.count ? 1 : 0;
    for (const Part& p : parts) {
        if (!p.count) continue;
        // With counts of 1 changed, 0 unreadable, 2 missing and 1 extra, total is 3. Missing comes
        // with shown at 1 and gets a comma; extra comes with shown at 2, and 2 + 1 equals total,
        // so it gets "and".
        if (shown > 0) text += shown + 1 == total ? " and " : ", ";
        // Only the first part shown carries the noun, and its own count decides between singular
        // and plural; later parts are bare numbers.
        text += shown == 0 ? Plural(p.count, "entry", "entries") : Number(p.count);
        text += std::string(" ") + p.word;
        ++shown;
    }
    // Empty when all four counts are zero.
    return text;
}

// Starts with its own semicolon and is empty when no entry was recorded, so callers can append it
// without a test, just before the full stop.
std::string FirstEntry(const FailureAccount& a) {
    if (a.entry.empty()) return "";
    return "; the first is " + Shown(a.entry) + " (" + KindText(a.entryKind) + ")";
}

}  // namespace

const char* CauseName(std::uint32_t cause) {
    switch (cause) {
// The text is made from the enumerator's own spelling, so name and value cannot drift apart. A new
// cause needs a line here, or it falls to the default and yields null.
#define VESK2_CAUSE_CASE(name) \
    case name:                 \
        return #name;
        VESK2_CAUSE_CASE(VESK2_CAUSE_NONE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_OUT_OF_MEMORY)
        VESK2_CAUSE_CASE(VESK2_CAUSE_INVALID_ARGUMENT)
        VESK2_CAUSE_CASE(VESK2_CAUSE_OTHER)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_MISSING)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_UNREADABLE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_EMPTY)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_TOO_LARGE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_MALFORMED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_VERSION)
        VESK2_CAUSE_CASE(VESK2_CAUSE_MANIFEST_TYPE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_BODY_MALFORMED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CONTENT_HASH)
        VESK2_CAUSE_CASE(VESK2_CAUSE_SIGNATURE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_FILES_ONLY_REFUSED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_TAG_NOT_GRANTED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CERT_EXPIRED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CERT_NOT_YET_VALID)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CERT_OUTSIDE_PERIOD)
        VESK2_CAUSE_CASE(VESK2_CAUSE_UNTRUSTED_ROOT)
        VESK2_CAUSE_CASE(VESK2_CAUSE_BROKEN_DELEGATION)
        VESK2_CAUSE_CASE(VESK2_CAUSE_THRESHOLD_NOT_MET)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CHAIN_ORDER)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CHAIN_MALFORMED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CERT_REVOKED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CRL_MISSING)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CRL_NOT_VALID)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CRL_WRONG_TAG)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CRL_NOT_AUTHORIZED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_CRL_SIGNATURE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_STORE_MISSING)
        VESK2_CAUSE_CASE(VESK2_CAUSE_NO_ACL_ENTRIES)
        VESK2_CAUSE_CASE(VESK2_CAUSE_STORE_REFUSED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_FILE_MISSING)
        VESK2_CAUSE_CASE(VESK2_CAUSE_FILE_UNREADABLE)
        VESK2_CAUSE_CASE(VESK2_CAUSE_FILE_MALFORMED)
        VESK2_CAUSE_CASE(VESK2_CAUSE_FOLDER_MISSING)
        VESK2_CAUSE_CASE(VESK2_CAUSE_NOT_A_FOLDER)
        VESK2_CAUSE_CASE(VESK2_CAUSE_ENTRIES_DIFFER)
        VESK2_CAUSE_CASE(VESK2_CAUSE_ENTRIES_MISSING)
        VESK2_CAUSE_CASE(VESK2_CAUSE_EXTRA_ENTRIES)
        VESK2_CAUSE_CASE(VESK2_CAUSE_OTHER_FOLDER)
#undef VESK2_CAUSE_CASE
        default:
            // Null marks an unknown value, whereas FailureSentence still gives a general sentence
            // for it.
            return nullptr;
    }
}

std::string FailureSentence(const FailureAccount& a, AccountOf of) {
    // Path and store are escaped once here for all cases. Empty input stays empty, which lets the
    // cases below test for it and leave out the " in ..." part.
    const std::string path = Shown(a.path);
    const std::string store = Shown(a.storePath);
    // Looked up for every cause, including those whose sentence does not use it.
    const std::string code = CodeName(a.code);
    switch (a.cause) {
        case VESK2_CAUSE_NONE:
            return "The call succeeded.";
        case VESK2_CAUSE_OUT_OF_MEMORY:
            return "The library ran out of memory.";
        case VESK2_CAUSE_INVALID_ARGUMENT:
            return "An argument is missing or malformed (" + code + ").";
        case VESK2_CAUSE_MANIFEST_MISSING:
            return "The manifest " + path + " does not exist.";
        case VESK2_CAUSE_MANIFEST_UNREADABLE:
            return "The manifest " + path + " cannot be read.";
        case VESK2_CAUSE_MANIFEST_EMPTY:
            return "The manifest " + path + " is empty.";
        case VESK2_CAUSE_MANIFEST_TOO_LARGE:
            return "The manifest " + path + " holds " + Number(a.fileSize) +
                   " bytes, more than the " + Number(a.sizeLimit) + " bytes the reader takes.";
        case VESK2_CAUSE_MANIFEST_MALFORMED:
            return "The manifest " + path + " does not read as a manifest (" + code + ").";
        case VESK2_CAUSE_MANIFEST_VERSION:
            return "The manifest " + path + " is of a version this library does not read.";
        case VESK2_CAUSE_MANIFEST_TYPE:
            return "The manifest " + path + " is not of the type plain.";
        case VESK2_CAUSE_BODY_MALFORMED:
            return "The body of the manifest " + path + " does not parse (" + code + ").";
        case VESK2_CAUSE_CONTENT_HASH:
            return "The manifest " + path +
                   " does not match the hash its object certificate signs: it was changed "
                   "after signing.";
        // A negative position means there is no certificate to number, so the wording turns
        // general instead of calling Certificate. The path is likewise left out when empty.
        case VESK2_CAUSE_SIGNATURE:
            return "The signature over " +
                   (a.position >= 0 ? Certificate(a) : std::string("a certificate")) +
                   (path.empty() ? std::string() : " in " + path) +
                   " does not verify: it was changed after signing, or signed with another "
                   "key.";
        case VESK2_CAUSE_FILES_ONLY_REFUSED:
            return "The manifest " + path +
                   " signs single files, and only manifests that sign folders are accepted.";
        // Positions 0 and 1 both read as "the signing certificate"; numbering starts with 2. The
        // key hash is added here by hand because this wording does not go through Certificate.
        case VESK2_CAUSE_TAG_NOT_GRANTED:
            return "The chain does not grant the requested tag " + Shown(a.requestedTag) + ": " +
                   (a.position <= 1 ? std::string("the signing certificate")
                                    : "certificate " + Number(std::uint64_t(a.position))) +
                   (a.subjectKeyHash.empty() ? std::string()
                                             : " (subject key " + a.subjectKeyHash + ")") +
                   " is granted " + Shown(a.grantedTag) + ".";
        // This case and the next two share one pattern and differ only in the verdict:
        // certificate, verdict, moment or range checked, then the period of validity. When
        // supplies the space before its text.
        case VESK2_CAUSE_CERT_EXPIRED:
            return Certificate(a) + " is no longer valid" + When(a, of) + ": it is valid " +
                   Validity(a.certNotBefore, a.certNotAfter) + ".";
        case VESK2_CAUSE_CERT_NOT_YET_VALID:
            return Certificate(a) + " is not yet valid" + When(a, of) + ": it is valid " +
                   Validity(a.certNotBefore, a.certNotAfter) + ".";
        case VESK2_CAUSE_CERT_OUTSIDE_PERIOD:
            return Certificate(a) + " is not valid" + When(a, of) + ": it is valid " +
                   Validity(a.certNotBefore, a.certNotAfter) + ".";
        // The key named is that of the issuer, not of the certificate's subject: the issuer is
        // what an ACL entry would have to trust. A question mark stands in when its hash was not
        // recorded.
        case VESK2_CAUSE_UNTRUSTED_ROOT:
            return "No ACL entry" + (store.empty() ? std::string() : " in " + store) +
                   " trusts the root of the chain: the key " +
                   (a.issuerKeyHash.empty() ? std::string("?") : a.issuerKeyHash) +
                   " that issued certificate " + Number(std::uint64_t(a.position)) +
                   (a.grantedTag.empty() ? std::string() : " for " + Shown(a.grantedTag)) + ".";
        case VESK2_CAUSE_BROKEN_DELEGATION:
            return Certificate(a) +
                   " does not let its subject pass authority on (it is not marked propagate), "
                   "so the chain breaks there below a trusted root.";
        // The first number is the k of the subject, the second how many of its keys did certify; 2
        // needed and 1 met reads as "needs 2 of its keys to act, and 1 of them".
        case VESK2_CAUSE_THRESHOLD_NOT_MET:
            return Certificate(a) + " has a k-of-n subject that needs " +
                   Number(a.thresholdNeeded) + " of its keys to act, and " +
                   Number(a.thresholdMet) + " of them certified the chain below it.";
        case VESK2_CAUSE_CHAIN_ORDER:
            return "The certificates of the chain are not in order: the one after the object "
                   "certificate does not certify its issuer.";
        case VESK2_CAUSE_CHAIN_MALFORMED:
            return "The chain of certificates" + (path.empty() ? std::string() : " of " + path) +
                   " is empty or malformed (" + code + ").";
        case VESK2_CAUSE_CERT_REVOKED:
            return Certificate(a) + " is revoked by the revocation list " + Shown(a.crlTag) + ".";
        case VESK2_CAUSE_CRL_MISSING:
            return Certificate(a) + " requires the revocation list " + Shown(a.crlTag) +
                   ", and none that verifies was found in the store or the manifest.";
        // The list's period travels in the same two fields as a certificate's, so whoever fills
        // the account must put the list's dates there for this cause.
        case VESK2_CAUSE_CRL_NOT_VALID:
            return "The revocation list " + Shown(a.crlTag) + " is valid " +
                   Validity(a.certNotBefore, a.certNotAfter) + ", not" + When(a, of) + ".";
        // Here the requested tag is the one the list was expected to carry.
        case VESK2_CAUSE_CRL_WRONG_TAG:
            return "The list's tag is " + Shown(a.crlTag) + ", not " + Shown(a.requestedTag) + ".";
        case VESK2_CAUSE_CRL_NOT_AUTHORIZED:
            return "No ACL entry" + (store.empty() ? std::string() : " in " + store) +
                   " grants revocation authority for the list's tag " + Shown(a.crlTag) + ".";
        case VESK2_CAUSE_CRL_SIGNATURE:
            return "The signature of the revocation list " + Shown(a.crlTag) +
                   " does not verify (" + code + ").";
        case VESK2_CAUSE_STORE_MISSING:
            return "The store folder " + store + " does not exist, so no ACL entry can be read.";
        // The store path is the acl folder for this cause, while for the missing store it is the
        // store folder itself.
        case VESK2_CAUSE_NO_ACL_ENTRIES:
            return "No ACL entry was found in the acl folder " + store +
                   ": it holds no *.acl file that reads (the global store is chosen with "
                   "VESK2_GLOBAL or Vesk2GlobalDirectory).";
        // The sentence opens with the path, and the reason clause refers back to it as "it".
        case VESK2_CAUSE_STORE_REFUSED:
            return store + " is not used, as " + StoreReasonText(a.storeReason) +
                   ": the stores are read only where no user but their owner and root can "
                   "write.";
        case VESK2_CAUSE_FILE_MISSING:
            return "The file " + path + " does not exist.";
        case VESK2_CAUSE_FILE_UNREADABLE:
            return "The file " + path + " cannot be read.";
        case VESK2_CAUSE_FILE_MALFORMED:
            return "The file " + path + " does not read (" + code + ").";
        case VESK2_CAUSE_FOLDER_MISSING:
            return "The folder " + path + " does not exist.";
        case VESK2_CAUSE_NOT_A_FOLDER:
            return path + " is not a folder.";
        // An empty path means two manifests were compared with no folder involved. A full example:
        // "In /data, 1 entry changed and 2 missing; the first is a.txt (changed)."
        case VESK2_CAUSE_ENTRIES_DIFFER:
        case VESK2_CAUSE_ENTRIES_MISSING:
            return (path.empty() ? std::string("Between the two manifests") : "In " + path) + ", " +
                   Differences(a) + FirstEntry(a) + ".";
        // Only the extra count is used, so differences of other kinds in the account do not show
        // under this cause.
        case VESK2_CAUSE_EXTRA_ENTRIES:
            return path + " holds " + Plural(a.extraCount, "entry", "entries") +
                   " the manifest does not list, and extra entries are refused" + FirstEntry(a) +
                   ".";
        case VESK2_CAUSE_OTHER_FOLDER:
            return "None of the manifest's entries was found intact in " + path +
                   ": the manifest may be of another folder.";
        // Also catches values outside the enumeration, so every account gets a sentence. The code
        // appears both as its message and as an unsigned decimal number.
        case VESK2_CAUSE_OTHER:
        default:
            return "The call failed with " + code + " (code " + Number(a.code) + ").";
    }
}

}  // namespace vesk2::api
