// SPDX-License-Identifier: Apache-2.0
#include "diagnosis.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "cli/system.h"
#include "cli_dates.h"
#include "holders.h"
#include "producer/producer.h"
#include "vesk2.h"

namespace vesk2::cli {
namespace fs = std::filesystem;
namespace {

// A temporary folder of the tool's own, removed with the holder.
class TempFolder {
  public:
    // Up to eight random names are tried. create_directory gives false without an error when the
    // folder already exists, so the next name is drawn; a real error ends the loop. When nothing
    // could be made, path_ stays empty and the user of the class must test for it.
    TempFolder() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        std::random_device seed;
        for (int attempt = 0; !error && attempt < 8 && path_.empty(); ++attempt) {
            const fs::path candidate = base / ("vesk2-chain-" + std::to_string(seed()));
            if (fs::create_directory(candidate, error)) path_ = candidate;
        }
    }
    // The error_code overload is used so that a failed removal does not throw out of the
    // destructor. The test for an empty path leaves the disk alone when no folder was made.
    ~TempFolder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Failure is not reported: a file that cannot be opened gives an empty string, which callers
// cannot tell from an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This is a plain, case-sensitive substring search, so the phrases passed in must match the
// library's log text letter for letter. Rewording one silently turns off the explanation that
// depends on it.
bool LogHas(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Only the first matching line is returned, and an empty string means that there is none.
std::string LogLineWith(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos) return line;
    return {};
}

// Zero stands for a side left open and is shown as "-", not as the date of second 0.
std::string DateText(std::int64_t seconds) {
    return seconds ? FormatDate(seconds) : "-";
}

std::string CodeText(std::uint32_t code) {
    return std::to_string(Shown(code)) + " " + Message(code);
}

// A certificate of a chain with the facts shown about it.
struct ChainCert {
    vesk2::producer::SignedCert signedCert;
    std::string subjectHash;  // of the subject principal, as `vesk2-sign hash` gives it
    // Same form as subjectHash. On the last certificate it names the key that an ACL entry has to
    // trust, and ExplainChain quotes it for that.
    std::string issuerHash;
    std::string revocationTag;  // the list the certificate requires, or empty
};

// Item 0 of an element is its name, so the principal is item 1, and its file encoding is what gets
// hashed. A missing or too short element gives "?", so the sentence can still be built.
std::string PrincipalHash(const vesk2::producer::Sexp& cert, const char* element) {
    const vesk2::producer::Sexp* found = vesk2::producer::FindNamed(cert, element);
    if (!found || found->items.size() < 2) return "?";
    return "sha256:" +
           vesk2::producer::Hex(vesk2::producer::Digest(
               vesk2::producer::HashAlg::Sha256, vesk2::producer::FileEncoding(found->items[1])));
}

// The order of the chain is kept: ExplainChain uses the index both to number the certificates and
// to match them with the library's records.
std::vector<ChainCert> Describe(const std::vector<vesk2::producer::SignedCert>& chain) {
    std::vector<ChainCert> out;
    for (const vesk2::producer::SignedCert& c : chain) {
        ChainCert d;
        d.signedCert = c;
        d.subjectHash = PrincipalHash(c.cert, "subject");
        d.issuerHash = PrincipalHash(c.cert, "issuer");
        // The test with rfind at position 0 is a prefix match, so each element whose name begins
        // with "revocation" counts. If several match, the last one's tag stays.
        for (const vesk2::producer::Sexp& item : c.cert.items) {
            if (item.isList && vesk2::producer::NameOf(item).rfind("revocation", 0) == 0 &&
                item.items.size() >= 2)
                d.revocationTag = vesk2::producer::PrintableText(item.items[1]);
        }
        out.push_back(std::move(d));
    }
    return out;
}

// The certificates of a manifest's signature block after the object
// certificate: the signing certificate first. Empty when it does not read.
std::vector<vesk2::producer::SignedCert> ManifestChain(const std::string& path) {
    std::vector<vesk2::producer::SignedCert> chain;
    try {
        const vesk2::producer::Sexp manifest = vesk2::producer::ReadOne(ReadBytes(path));
        const vesk2::producer::Sexp* block =
            vesk2::producer::FindNamed(manifest, "signature-block");
        // Without a signature block the chain is empty, and ExplainChain then adds no reason.
        if (!block) return chain;
        // (signature-block (time-of-signing T) C0 S0 C1 S1 ...)
        for (std::size_t i = 4; i + 1 < block->items.size(); i += 2)
            chain.push_back({block->items[i], block->items[i + 1]});
    } catch (const std::exception&) {
        // A chain that was read only in part would give wrong certificate numbers and a wrong
        // root, so it is dropped whole.
        chain.clear();
    }
    return chain;
}

// Writes a certificate file of the chain's certificates from `first` on.
std::string WriteChainFile(const fs::path& folder, const std::vector<ChainCert>& chain,
                           std::size_t first, std::size_t count, const std::string& name) {
    std::vector<vesk2::producer::CertFileEntry> entries;
    // The second bound clips a count that runs past the end. ExplainChain passes the full size for
    // the whole chain and a count of 1 for a lone certificate.
    for (std::size_t i = first; i < first + count && i < chain.size(); ++i)
        entries.push_back({chain[i].signedCert, "chain"});
    const fs::path file = folder / (name + ".cert");
    // The stream is closed when the function returns, so the content has left its buffer before
    // the caller hands the path to the library.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile(entries));
    return Utf8FromPath(file);
}

std::string AclFolders(const std::string& extraAcl) {
    // With no global folder set, the words "the global store" take its place, so the sentence
    // still reads.
    std::string global = Stores().global.empty() ? "the global store" : Stores().global;
    std::string text = global + kPathSeparator + "acl";
    if (!extraAcl.empty()) text += " and " + extraAcl;
    return text;
}

// The facts about a chain read by the library. The chain must be valid from
// `from` to `to` (one instant when they are equal; 0 leaves a side open;
// both 0: no time), `what` names that time in the sentences.
void ExplainChain(const std::vector<ChainCert>& chain, const std::string& tag, std::int64_t from,
                  std::int64_t to, const char* what, std::uint32_t code,
                  const std::vector<std::string>& log, const std::string& extraAcl,
                  std::vector<Reason>& out) {
    if (chain.empty()) return;
    TempFolder temp;
    // Without a folder there is no way to hand the chain to the library. No reason is added, and
    // the caller falls back on the general text for the code.
    if (temp.path().empty()) return;
    CertRecords records;
    // The library takes a path, so the chain goes through a temporary file. The string behind
    // c_str() lives until the call is over. A chain that the library does not read adds no reason.
    if (Vesk2CertReadA(records.Out(),
                       WriteChainFile(temp.path(), chain, 0, chain.size(), "chain").c_str()) != 0 ||
        !records.get())
        return;

    // Validity over the time, as the library's records give it.
    const std::string when =
        from == to ? std::string(" at ") + what + " " + FormatDate(from)
                   : std::string(" at any time from ") + DateText(from) + " to " + DateText(to);
    // The records and the chain are walked side by side, which relies on the library returning the
    // records in the order of the file. The loop ends with the shorter of the two.
    std::size_t position = 0;
    bool outside = false;
    for (const Vesk2CertRecord* r = records.get(); r && position < chain.size();
         r = r->next, ++position) {
        if (from == 0 && to == 0) break;
        // Outside the period altogether: it ends before the period starts, or
        // starts after the period ends (at an instant, either).
        const bool early = r->notBefore && to && to < r->notBefore;
        const bool late = r->notAfter && from && from > r->notAfter;
        if (!early && !late) continue;
        outside = true;
        out.push_back({"Certificate " + std::to_string(position + 1) +
                           " of the chain (subject key " + chain[position].subjectHash + ") is " +
                           (from != to ? "not valid"
                            : early    ? "not yet valid"
                                       : "no longer valid") +
                           when + ": it is valid from " + DateText(r->notBefore) + " to " +
                           DateText(r->notAfter) + ".",
                       kExitUntrusted});
    }
    // Each certificate outside the time has its own reason by now. Revocation and tag are not
    // tried, as their checks use the same time and would fail for this cause too.
    if (outside) return;

    // Revocation, one certificate at a time: the library checks revocation
    // before the chain is reduced, so a lone certificate tells its status.
    const bool revocation = code == VESK2_ERR_CERT_REVOKED || code == VESK2_ERR_KEY_REVOKED ||
                            code == VESK2_ERR_CRL_NOT_FOUND || LogHas(log, "REVOKED") ||
                            LogHas(log, "Crl was not found at all");
    // Both the code and the log are consulted, as either may point to revocation. Without such a
    // sign the extra files and library calls are skipped.
    if (revocation) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            CertRecords one;
            // Each certificate gets a file name of its own (one0, one1 and so on), so no file is
            // overwritten. One that does not read is passed over, and the others are still
            // checked.
            if (Vesk2CertReadA(
                    one.Out(),
                    WriteChainFile(temp.path(), chain, i, 1, "one" + std::to_string(i)).c_str()) !=
                    0 ||
                !one.get())
                continue;
            // The certificate is checked for the tag it carries itself, so that a mismatch with
            // the requested tag cannot stand in for its revocation status. A null tag is passed as
            // an empty string.
            const std::uint32_t r =
                Vesk2CertVerify(one.get(), one.get()->tag ? one.get()->tag : "", from, to);
            const std::string list = chain[i].revocationTag.empty()
                                         ? std::string("a revocation list")
                                         : "the revocation list " + chain[i].revocationTag;
            if (r == VESK2_ERR_CERT_REVOKED || r == VESK2_ERR_KEY_REVOKED) {
                out.push_back({"Certificate " + std::to_string(i + 1) +
                                   " of the chain (subject key " + chain[i].subjectHash +
                                   ") is revoked by " + list + ".",
                               kExitRevoked});
            } else if (r == VESK2_ERR_CRL_NOT_FOUND) {
                out.push_back({"Certificate " + std::to_string(i + 1) +
                                   " of the chain (subject key " + chain[i].subjectHash +
                                   ") requires " + list +
                                   ", and none that verifies was found in the store or the "
                                   "manifest.",
                               kExitRevoked});
            }
        }
        // Both callers pass an empty list, so anything in it here came from the loop above.
        if (!out.empty()) return;
    }

    // The tag: the chain verified for the signing certificate's own tag,
    // then for the one asked for.
    const Vesk2CertRecord* first = records.get();
    const std::string granted = first->tag ? first->tag : "";
    // Two checks that differ only in the tag separate the causes. If the chain holds for its own
    // tag but not for the requested one, the tag is at fault; if it fails for its own tag as well,
    // the trouble lies in the chain or the ACL.
    const std::uint32_t own = Vesk2CertVerify(first, granted.c_str(), from, to);
    const std::uint32_t asked = Vesk2CertVerify(first, tag.c_str(), from, to);
    if (own == 0 && asked != 0) {
        out.push_back({"The chain does not grant the requested tag " + tag +
                           ": the signing certificate (subject key " + chain[0].subjectHash +
                           ") is granted " + granted + ".",
                       kExitUntrusted});
        return;
    }
    if (own == VESK2_ERR_ACL_ENTRY_NOT_FOUND) {
        out.push_back(
            {"No ACL entry could be read from " + AclFolders(extraAcl) + ".", kExitUntrusted});
        return;
    }
    if (own == VESK2_ERR_NOT_AUTHORIZED || own == VESK2_ERR_NOT_GRANTED) {
        // The last certificate is the one nearest the root, so its issuer is the key an ACL entry
        // must name. In a chain of three the sentence speaks of certificate 3. Any other result of
        // the two checks adds nothing and leaves the reason to the caller.
        out.push_back({"No ACL entry in " + AclFolders(extraAcl) +
                           " trusts the root of the chain: the key " + chain.back().issuerHash +
                           " that issued certificate " + std::to_string(chain.size()) + " for " +
                           granted + ".",
                       kExitUntrusted});
    }
}

void ExplainStores(std::vector<Reason>& out) {
    const std::string& global = Stores().global;
    std::error_code error;
    // With no global folder set, neither test runs and no reason is added. A folder that is
    // missing ends the function, as looking for entries inside it would only repeat the finding.
    if (!global.empty() && !fs::is_directory(PathFromUtf8(global), error)) {
        out.push_back({"The global store folder " + ShownText(global) +
                           " does not exist, so no ACL entry can be read (see --global and "
                           "VESK2_GLOBAL).",
                       kExitNotFound});
        return;
    }
    if (!global.empty()) {
        bool any = false;
        // A missing acl folder sets the error code and gives an empty range instead of throwing,
        // so it is reported just like an acl folder without entries.
        for (const auto& entry : fs::directory_iterator(PathFromUtf8(global) / "acl", error)) {
            if (entry.path().extension() == ".acl") any = true;
        }
        if (!any)
            out.push_back({"The global store folder " + ShownText(global) +
                               " holds no ACL entry (no *.acl file in its acl folder).",
                           kExitUntrusted});
    }
}

// The first entry of a body (file NAME SIZE DIGEST) or (dir NAME 0 ...)
// whose form or name the verifier refuses, described; empty when none is.
std::string BadEntry(const vesk2::producer::Sexp& list, const std::string& folder, int depth) {
    // The limit keeps a deeply nested manifest from using up the stack. The body itself is depth
    // 0, so depth 1024 is still read and 1025 is refused.
    if (depth > 1024) return "folders nested deeper than 1024 at " + ShownText(folder);
    // The entries of a body start at index 2 and those of a dir at index 3, after its name, NAME
    // and 0. Subtracting this start gives the entry numbers shown, counted from 1.
    const std::size_t first = vesk2::producer::NameOf(list) == "body" ? 2 : 3;
    for (std::size_t i = first; i < list.items.size(); ++i) {
        const vesk2::producer::Sexp& e = list.items[i];
        const std::string kind(vesk2::producer::NameOf(e));
        const std::string where = folder.empty() ? "the top folder" : "folder " + ShownText(folder);
        if (kind != "file" && kind != "dir")
            return "entry " + std::to_string(i - first + 1) + " of " + where +
                   " is neither a file nor a folder";
        // This must come before the name is read below, since an entry may have fewer than two
        // items or a list in the place of its name.
        if (e.items.size() < 2 || e.items[1].isList)
            return "a " + kind + " entry of " + where + " has no name";
        const std::string& name = e.items[1].bytes;
        // The length 3 is needed: built from the bare literal, the set of characters would end at
        // the NUL and the search would miss it.
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
            return "the " + kind + " entry '" + ShownText(name) + "' of " + where +
                   " has a name that is a path (empty, '.', '..', or with '/', '\\' or NUL)";
        if (kind == "file" && (e.items.size() != 4 || e.items[3].isList))
            return "the file entry '" + ShownText(name) + "' of " + where +
                   " is not (file NAME SIZE DIGEST)";
        // Folders are searched as they are met, so the problem reported is the first in the order
        // of the manifest. The path grows on the way down: "a" and then "b" give "a/b".
        if (kind == "dir") {
            const std::string inner =
                BadEntry(e, folder.empty() ? name : folder + "/" + name, depth + 1);
            if (!inner.empty()) return inner;
        }
    }
    return {};
}

// What BadEntry finds in the manifest's body, or empty.
std::string BodyProblem(const std::string& manifest) {
    // A manifest that cannot be parsed at all gives an empty result, as there is then no entry to
    // name.
    try {
        const vesk2::producer::Sexp whole = vesk2::producer::ReadOne(ReadBytes(manifest));
        if (const vesk2::producer::Sexp* body = vesk2::producer::FindNamed(whole, "body"))
            return BadEntry(*body, "", 0);
    } catch (const std::exception&) {
    }
    return {};
}

void ExplainManifestLog(const std::string& manifest, std::uint32_t code,
                        const std::vector<std::string>& log, std::vector<Reason>& out) {
    // The first branch that fits wins, so at most one reason is added. The specific log lines are
    // tried before the general codes, which would otherwise hide them. If nothing fits, the list
    // is left as it was and the caller looks further.
    if (LogHas(log, "Hash for cert subject does not match")) {
        out.push_back({"The manifest " + ShownText(manifest) +
                           " does not match the hash its object certificate signs: it was "
                           "changed after signing.",
                       kExitTampered});
    } else if (LogHas(log, "Signature verification failed")) {
        out.push_back({"A signature in the manifest " + ShownText(manifest) +
                           " does not verify: the manifest or a certificate in it was changed "
                           "after signing, or signed with another key.",
                       kExitTampered});
    } else if (const std::string entry =
                   StatusOfCode(code) == kExitMalformed ? BodyProblem(manifest) : std::string();
               !entry.empty() || LogHas(log, "Cannot parse body of manifest file")) {
        // The manifest is parsed again for the entry only when the code counts as malformed. With
        // another code the log line alone leads here, entry is empty and the sentence ends after
        // the code.
        out.push_back({"The body of the manifest " + ShownText(manifest) + " does not parse (" +
                           CodeText(code) + ")" +
                           (entry.empty() ? std::string(".") : ": " + entry + "."),
                       kExitMalformed});
    } else if (code == VESK2_ERR_OPEN_MANIFEST_FILE ||
               LogHas(log, "Manifest file reading failure")) {
        // A missing manifest and an unreadable one differ only in wording; both give
        // kExitNotFound.
        std::error_code error;
        out.push_back({"The manifest " + ShownText(manifest) +
                           (fs::exists(PathFromUtf8(manifest), error) ? " cannot be read."
                                                                      : " does not exist."),
                       kExitNotFound});
    } else if (StatusOfCode(code) == kExitMalformed) {
        // This is reached when the code counts as malformed but neither the body check nor the log
        // named a cause.
        out.push_back({"The manifest " + ShownText(manifest) + " does not read as a manifest (" +
                           CodeText(code) + ").",
                       kExitMalformed});
    }
}

// A store folder or file that the library passed over because another user
// could write it, from its log line "<function>: <path> is not used:
// <reason>"; empty when the log has none.
std::string UnusedStorePart(const std::vector<std::string>& log) {
    const std::string marker = " is not used: ";
    const std::string line = LogLineWith(log, marker);
    const std::size_t at = line.find(marker);
    const std::size_t start = line.find(": ");
    // The line "Read: /a/acl is not used: open to all" has its first ": " at 4 and the marker at
    // 12, so the path is the 6 characters from 6 on. Without a function name in front, the first
    // ": " is the marker's own and lies after `at`, so the line is refused.
    if (at == std::string::npos || start == std::string::npos || start >= at) return {};
    const std::string path = line.substr(start + 2, at - start - 2);
    const std::string reason = line.substr(at + marker.size());
    return ShownText(path) + " is not used, as it is " + reason +
           ": the stores are read only where no user but their owner and root can write "
           "(chmod go-w).";
}

// "2 files" of the list's files (or entries), each counted once.
std::string Counted(const std::vector<Entry>& list, const std::string& what) {
    std::vector<std::string> names;
    // Folders count only when `what` is "entry"; for files they are left out.
    for (const Entry& e : list)
        if (!e.isDirectory || what == "entry") names.push_back(e.name);
    // unique removes only neighbouring duplicates, so the names have to be sorted first. The names
    // a, b, a count as 2.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::size_t n = names.size();
    const std::string word =
        what == "entry" ? (n == 1 ? "entry" : "entries") : (n == 1 ? "file" : "files");
    return std::to_string(n) + " " + word;
}

// ", first NAME": the first file of a list in shown order.
std::string FirstFile(const std::vector<Entry>& list) {
    // Names are compared byte by byte and folders are skipped, so a list that holds nothing but
    // folders gives an empty string.
    std::string first;
    for (const Entry& e : list)
        if (!e.isDirectory && (first.empty() || e.name < first)) first = e.name;
    return first.empty() ? std::string() : ", first " + first;
}

}  // namespace

StoreFolders& Stores() {
    // One object is made at the first call and shared by reference, so folders set through it are
    // what AclFolders and ExplainStores read afterwards.
    static StoreFolders folders;
    return folders;
}

// The causes are tried from the outside in: folder, manifest, stores, chain, then the files. A
// step that finds something usually ends the search, as later findings would only follow from it.
// The order matters beyond the wording, since StatusOf takes the status of the first reason.
std::vector<Reason> ExplainVerify(const VerifyFacts& f) {
    std::vector<Reason> out;
    if (f.code == 0) return out;
    std::error_code error;
    if (!fs::exists(PathFromUtf8(f.folder), error)) {
        out.push_back({"The folder " + ShownText(f.folder) + " does not exist.", kExitNotFound});
        return out;
    }
    if (!fs::is_directory(PathFromUtf8(f.folder), error)) {
        out.push_back({ShownText(f.folder) + " is not a folder.", kExitNotFound});
        return out;
    }
    ExplainManifestLog(f.manifest, f.code, f.log, out);
    if (!out.empty()) return out;
    const ExitStatus kind = StatusOfCode(f.code);
    // VESK2_ERR_FILE_NOT_FOUND can mean an entry missing from the folder or a file missing from
    // the stores. A filled list of missing entries points to the first, and the search for an
    // unused store part is then skipped.
    const bool missingListed = f.outcome && !f.outcome->lists[2].empty();
    if (kind == kExitUntrusted || kind == kExitRevoked ||
        (f.code == VESK2_ERR_FILE_NOT_FOUND && !missingListed)) {
        if (const std::string unused = UnusedStorePart(f.log); !unused.empty()) {
            out.push_back({unused, kExitNotFound});
            return out;
        }
    }
    if (kind == kExitUntrusted || kind == kExitRevoked || f.code == VESK2_ERR_FILE_NOT_FOUND) {
        ExplainStores(out);
        if (!out.empty()) return out;
    }
    if (kind == kExitUntrusted || kind == kExitRevoked) {
        // Without a period the chain must be valid at the time of signing;
        // with one, over the period instead.
        const bool period = f.notBefore || f.notAfter;
        // Without a period both ends are the time of signing, which ExplainChain takes as one
        // instant. With only notBefore set, notAfter is passed as 0 and that side stays open.
        ExplainChain(Describe(ManifestChain(f.manifest)), f.tag,
                     period ? f.notBefore : f.timeOfSigning, period ? f.notAfter : f.timeOfSigning,
                     "the time of signing", f.code, f.log, f.extraAcl, out);
        // A time up to 300 seconds ahead is accepted. This is added after any reason about the
        // chain, so the chain's status still comes first.
        if (f.timeOfSigning > Now() + 300)
            out.push_back(
                {"The time of signing " + FormatDate(f.timeOfSigning) + " lies in the future.",
                 kExitUntrusted});
        if (!out.empty()) return out;
    }
    if (f.outcome && kind == kExitTampered) {
        const Outcome& o = *f.outcome;
        // This is tested before the codes: if nothing was intact, a count of differing or missing
        // files would hide the likelier cause, a manifest that belongs to another folder.
        if (o.lists[0].empty() && (!o.lists[1].empty() || !o.lists[2].empty())) {
            out.push_back({"None of the manifest's entries was found intact in " +
                               ShownText(f.folder) + ": the manifest may be of another folder.",
                           kExitTampered});
        } else if (f.code == VESK2_ERR_HASH_MISMATCH) {
            const std::string files = Counted(o.lists[1], "file");
            // Looking for "1 " at the start picks the singular: "1 file" matches, while "11 files"
            // does not, as its second character is not a space.
            out.push_back({files + " of " + ShownText(f.folder) +
                               (files.rfind("1 ", 0) == 0 ? " differs" : " differ") +
                               " from what was signed (listed as invalid)" + FirstFile(o.lists[1]) +
                               ".",
                           kExitTampered});
        } else if (f.code == VESK2_ERR_FILE_NOT_FOUND) {
            // Folders are counted here as entries, but FirstFile names only files, so the name is
            // left out when only folders are missing.
            const std::string entries = Counted(o.lists[2], "entry");
            out.push_back({entries + " the manifest lists " +
                               (entries.rfind("1 ", 0) == 0 ? "is" : "are") + " missing from " +
                               ShownText(f.folder) + FirstFile(o.lists[2]) + ".",
                           kExitTampered});
        } else if (f.code == VESK2_ERR_EXTRA_FILES) {
            out.push_back({ShownText(f.folder) +
                               " holds entries the manifest does not list, and --fail-on-extra "
                               "refuses them (listed as extra).",
                           kExitTampered});
        }
    }
    // A nonzero code thus always comes back with at least one reason.
    if (out.empty()) out.push_back({Explain(f.code), StatusOfCode(f.code)});
    return out;
}

std::vector<Reason> ExplainCertVerify(const std::string& file, const std::string& tag,
                                      std::int64_t notBefore, std::int64_t notAfter,
                                      std::uint32_t code, const std::vector<std::string>& log) {
    std::vector<Reason> out;
    if (code == 0) return out;
    // A file that does not read as a chain leaves this empty. ExplainChain then adds nothing, and
    // the general text for the code is used.
    std::vector<vesk2::producer::SignedCert> chain;
    try {
        chain = vesk2::producer::ReadChain(ReadBytes(file));
    } catch (const std::exception&) {
    }
    if (StatusOfCode(code) == kExitUntrusted || StatusOfCode(code) == kExitRevoked) {
        // The stores come first because without any ACL entry no chain could be trusted, whatever
        // its certificates say.
        ExplainStores(out);
        if (out.empty())
            ExplainChain(Describe(chain), tag, notBefore, notAfter, "the time checked", code, log,
                         "", out);
    }
    if (out.empty()) out.push_back({Explain(code), StatusOfCode(code)});
    return out;
}

std::vector<Reason> ExplainCrlVerify(const std::string& file, const char* tag,
                                     std::int64_t notBefore, std::int64_t notAfter,
                                     std::uint32_t code, const std::vector<std::string>& log) {
    std::vector<Reason> out;
    if (code == 0) return out;
    CrlRecord record;
    // The list is read again so that its tag and dates can be quoted. `read` also covers a null
    // record, so it must be tested before each use of record.get().
    const bool read = Vesk2CrlReadA(record.Out(), file.c_str(), nullptr) == 0 && record.get();
    const std::string listTag = read && record.get()->tag ? record.get()->tag : "";
    // A null tag means that none was asked for, so there is nothing to compare the list's tag
    // with.
    if (read && code == VESK2_ERR_NOT_AUTHORIZED && tag) {
        out.push_back({"The list's tag is " + listTag + ", not " + tag + ".", kExitUntrusted});
    } else if (read && (code == VESK2_ERR_NOT_BEFORE || code == VESK2_ERR_NOT_AFTER)) {
        out.push_back({"The list is valid from " + DateText(record.get()->notBefore) + " to " +
                           DateText(record.get()->notAfter) + ", not " +
                           (notBefore == notAfter
                                ? "at " + FormatDate(notBefore)
                                : "between " + DateText(notBefore) + " and " + DateText(notAfter)) +
                           ".",
                       kExitUntrusted});
    } else if (LogHas(log, "VerifySelf cound not find acl")) {
        out.push_back({"No ACL entry in " + AclFolders("") +
                           " grants revocation authority for the list's tag " + listTag + ".",
                       kExitUntrusted});
    } else if (const std::string line = LogLineWith(log, "VerifySelf failed with"); !line.empty()) {
        // 12 is the length of "failed with ", so only what follows is quoted: "VerifySelf failed
        // with 7" gives "7".
        out.push_back({"The list's signature does not verify (" +
                           line.substr(line.find("failed with ") + 12) + ").",
                       kExitTampered});
    } else if (!read) {
        std::error_code error;
        out.push_back({"The list " + ShownText(file) +
                           (fs::exists(PathFromUtf8(file), error)
                                ? " does not read (" + CodeText(code) + ")."
                                : " does not exist, neither as a path nor in "
                                  "the global store."),
                       fs::exists(PathFromUtf8(file), error) ? kExitMalformed : kExitNotFound});
    }
    // The stores are looked at only after nothing was found about the list itself, so a more exact
    // reason is not displaced.
    if (out.empty()) {
        ExplainStores(out);
        if (out.empty()) out.push_back({Explain(code), StatusOfCode(code)});
    }
    return out;
}

std::vector<Reason> ExplainRead(const std::string& what, std::uint32_t code,
                                const std::vector<std::string>& log) {
    std::vector<Reason> out;
    if (code == 0) return out;
    std::error_code error;
    // The path is tested before ExplainManifestLog, whose sentences call it a manifest. A missing
    // path of another kind is thus reported by its bare name.
    if ((code == VESK2_ERR_FILE_NOT_FOUND || code == VESK2_ERR_FILE_OPEN) &&
        !fs::exists(PathFromUtf8(what), error)) {
        out.push_back({ShownText(what) + " does not exist.", kExitNotFound});
        return out;
    }
    ExplainManifestLog(what, code, log, out);
    if (out.empty()) out.push_back({Explain(code), StatusOfCode(code)});
    return out;
}

int StatusOf(std::uint32_t code, const std::vector<Reason>& reasons) {
    if (code == 0) return kExitSuccess;
    // The first reason outranks the code, since it may have found a cause that the code does not
    // tell. The order in which the Explain functions add their reasons therefore decides the exit
    // status.
    return reasons.empty() ? StatusOfCode(code) : reasons.front().status;
}

std::vector<std::string> Texts(const std::vector<Reason>& reasons) {
    std::vector<std::string> out;
    for (const Reason& r : reasons) out.push_back(r.text);
    return out;
}

void Report(const std::vector<Reason>& reasons, const std::vector<std::string>& log) {
    // Quiet wins over verbose: with both set, nothing is printed.
    if (Output().quiet) return;
    if (Output().verbose) {
        for (const std::string& line : log) std::fprintf(stderr, "library: %s\n", line.c_str());
    }
    // The text is passed as an argument and not as the format, so a percent sign in a file name is
    // printed as it stands.
    for (const Reason& r : reasons) std::fprintf(stderr, "vesk2: %s\n", r.text.c_str());
}

}  // namespace vesk2::cli
