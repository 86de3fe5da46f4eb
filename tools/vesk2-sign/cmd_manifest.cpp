// SPDX-License-Identifier: Apache-2.0
// vesk2-sign manifest: signed manifests of folders.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Hashes a folder into a manifest body, signs it together with its certificate chain and
// revocation lists, and writes the result unless it exceeds the size the verifier reads. Run
// gathers the options into a BodyOptions for MakeBody and a ManifestSpec for MakeManifest. The
// size is checked twice, through a callback while the body is built and on the finished encoding,
// and both checks end in RefuseOversize. The counting helpers supply the number of entries for
// that message, and WarnAboutSigningCert reports doubtful certificates without stopping the run.
std::string TokenFrom(const std::string& hex) {
    if (hex.size() != 8) throw UsageError("--token needs 8 hexadecimal digits");
    std::string token;
    // Two digits make one byte: 0a1b2c3d becomes the four bytes 0a, 1b, 2c and 3d.
    for (std::size_t i = 0; i < 8; i += 2) {
        try {
            std::size_t used = 0;
            int byte = std::stoi(hex.substr(i, 2), &used, 16);
            // stoi stops quietly at the first character that is no digit: "1g" would read as 1
            // with used at 1. The value thrown does not matter, as the handler below turns it into
            // the usage error.
            if (used != 2) throw 0;
            token += static_cast<char>(byte);
        } catch (...) {
            throw UsageError("--token needs 8 hexadecimal digits");
        }
    }
    return token;
}

// The largest manifest the verifier reads (CreateManifestContext, vesk2.h):
// a larger one is refused unread, so it is never written.
constexpr std::uint64_t kReaderLimit = 32u << 20;

// Takes both figures as text, so that a caller can pass a lower bound ("at least 5") or an exact
// number.
[[noreturn]] void RefuseOversize(const std::string& entries, const std::string& size) {
    throw Error("the manifest would hold " + entries + " entries in " + size + ", more than the " +
                std::to_string(kReaderLimit) +
                " bytes (32 MiB) the verifier reads; sign such a tree with a manifest per "
                "subfolder (--folder DIR/SUB, or --only SUB for each subfolder)");
}

// Entries (file and dir lists) in the encoding of an entry held verbatim:
// the atoms are skipped by their lengths, so a name never counts.
std::uint64_t CountEncodedEntries(std::string_view encoding) {
    // In (4:file3:a.b) the parenthesis at 0 counts one entry, the atom at 1 ends at 2 + 1 + 4 = 7,
    // the next ends at 8 + 1 + 3 = 12, and the closing parenthesis ends the walk.
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < encoding.size();) {
        if (encoding[i] == '(') {
            std::string_view rest = encoding.substr(i + 1);
            // The length prefix is part of the match, so only a list whose first atom is exactly
            // file or dir counts; (8:fileinfo does not.
            if (rest.rfind("4:file", 0) == 0 || rest.rfind("3:dir", 0) == 0) ++count;
            ++i;
        } else if (encoding[i] == ')') {
            ++i;
        } else {
            std::size_t colon = encoding.find(':', i);
            if (colon == std::string_view::npos) break;
            i = colon + 1 + std::stoul(std::string(encoding.substr(i, colon - i)));
        }
    }
    return count;
}

// Entries of a body (or of a folder's entry), all levels.
std::uint64_t CountEntries(const Sexp& list, std::size_t first) {
    // `first` skips the leading items that are not entries: 2 for a body, 3 for a dir list. A body
    // with one file and one folder of two files gives 1 + 1 + 2 = 4, as a folder counts as an
    // entry itself.
    std::uint64_t count = 0;
    for (std::size_t i = first; i < list.items.size(); ++i) {
        const Sexp& entry = list.items[i];
        // Tested before isList and items, since such an entry is counted from its encoded bytes,
        // which already include its nested entries.
        if (entry.verbatim) {
            count += CountEncodedEntries(entry.bytes);
            continue;
        }
        if (!entry.isList) continue;
        ++count;
        if (NameOf(entry) == "dir") count += CountEntries(entry, 3);
    }
    return count;
}

// The bound of a validity list, or empty.
std::string Bound(const Sexp& cert, const char* name) {
    // A missing validity, a missing bound and a bound without a value all give the empty string,
    // which the caller takes as no limit on that side.
    const Sexp* valid = FindNamed(cert, "valid");
    const Sexp* bound = valid ? FindNamed(*valid, name) : nullptr;
    return bound && bound->items.size() > 1 ? bound->items[1].bytes : std::string();
}

// A verifier would refuse what these describe; the producer signs anyway
// (tests need such manifests) and says so.
void WarnAboutSigningCert(const Sexp& cert, const ManifestSpec& plan) {
    // Dates are "YYYY-MM-DD_HH:MM:SS", which sort as they read.
    const std::string from = Bound(cert, "not-before"), to = Bound(cert, "not-after");
    // Both comparisons are strict, so a time of signing equal to either bound gives no warning.
    if ((!from.empty() && plan.timeOfSigning < from) || (!to.empty() && plan.timeOfSigning > to)) {
        std::fprintf(stderr,
                     "vesk2-sign manifest: warning: the signing certificate is not valid at the "
                     "time of signing %s (valid from %s to %s)\n",
                     plan.timeOfSigning.c_str(), from.empty() ? "-" : from.c_str(),
                     to.empty() ? "-" : to.c_str());
    }
    const Sexp* granted = FindNamed(cert, "tag");
    // Compares the whole expressions. A certificate that grants a wider tag than the one given
    // differs too and is warned about, which is why the message leaves the outcome to the chain.
    if (plan.tag && granted && !(*granted == *plan.tag)) {
        std::fprintf(stderr,
                     "vesk2-sign manifest: warning: the signing certificate grants %s, not the "
                     "tag given %s: a verification for %s succeeds only if the chain grants it\n",
                     TagText(*granted).c_str(), TagText(*plan.tag).c_str(),
                     TagText(*plan.tag).c_str());
    } else if (plan.tag && !granted) {
        std::fprintf(stderr,
                     "vesk2-sign manifest: warning: the signing certificate grants no tag\n");
    }
}

int Run(const Args& args) {
    // The key is opened first, so a wrong key or passphrase fails before the folder is hashed.
    Signer signer = SignerFrom(args, args.Require("key"));
    BodyOptions body;
    std::string mode = args.Get("mode").value_or("folders");
    if (mode == "folders") {
        body.mode = ManifestMode::Folders;
    } else if (mode == "files") {
        body.mode = ManifestMode::Files;
    } else {
        throw UsageError("--mode is folders or files");
    }
    body.only = args.All("only");
    body.topFiles = args.Has("with-top-files");
    body.followLinks = !args.Has("no-follow");
    if (auto token = args.Get("token")) body.token = TokenFrom(*token);
    body.threads = 0;  // one per core, as vesk2 verify hashes
    if (auto threads = args.Get("threads")) {
        try {
            body.threads = static_cast<unsigned>(std::stoul(*threads));
        } catch (...) {
            throw UsageError("--threads needs a number (1: one thread)");
        }
        // Zero stands for one thread per core in this field, so it is not accepted from the
        // command line.
        if (body.threads == 0) throw UsageError("--threads needs at least 1");
    }
    body.compact = true;

    ManifestSpec plan;
    std::vector<std::string> warnings;
    body.sizeBound = kReaderLimit;
    // Called when the body passes the bound while it is being built. The figures are those reached
    // so far, hence "at least", and the call leaves MakeBody by an exception instead of returning.
    body.overBound = [](std::uint64_t entries, std::uint64_t bytes) {
        RefuseOversize("at least " + std::to_string(entries),
                       "at least " + std::to_string(bytes) + " bytes");
    };
    plan.body = MakeBody(args.RequirePath("folder"), body, &warnings);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "vesk2-sign manifest: %s\n", w.c_str());
    // Read after the body is built, so the default is the time when hashing ended, not when it
    // began.
    plan.timeOfSigning = ParseTime(args.Get("time").value_or("now"));
    plan.versionMinor = args.Get("minor").value_or("1");
    plan.contentHash = ParseHashAlg(args.Get("hash").value_or("sha256"));
    // --chain and --cert feed the same list in command-line order, so they can be mixed, and the
    // first link must be the signing certificate. One --chain file may add several links.
    for (auto& [name, value] : args.Ordered()) {
        if (name == "chain") {
            for (SignedCert& link : ReadChain(ReadFile(PathFromUtf8(value))))
                plan.chain.push_back(link);
        } else if (name == "cert") {
            plan.chain.push_back(
                {ReadSexpFile(PathFromUtf8(value)), ReadSexpFile(PathFromUtf8(value + ".sig"))});
        } else if (name == "crl") {
            Sexp sequence = ReadSexpFile(PathFromUtf8(value));
            // Four items are the word sequence itself, the list, its certificate and the
            // signature; only the list's name is checked here.
            if (NameOf(sequence) != "sequence" || sequence.items.size() != 4 ||
                NameOf(sequence.items[1]) != "crl") {
                throw Error(value + ": not a revocation-list sequence");
            }
            plan.crls.push_back(std::move(sequence));
        }
    }
    if (plan.chain.empty() && !args.Has("no-check-chain")) {
        throw UsageError("give the signing certificate with --chain or --cert");
    }
    if (auto tag = args.Get("tag")) plan.tag = TagFrom(*tag);
    plan.validity = ValidityFrom(args);
    plan.comment = args.Get("comment");
    // Needs the time of signing and the tag set above, and must come before the plan is moved
    // away.
    if (!plan.chain.empty()) WarnAboutSigningCert(plan.chain.front().cert, plan);
    plan.checkChain = !args.Has("no-check-chain");
    // Counted now because the body is gone once the plan is moved into MakeManifest; the number is
    // used only if the manifest turns out too large.
    const std::uint64_t entries = CountEntries(plan.body, 2);
    // The body is taken over, not copied: it can be tens of megabytes.
    const std::string manifest = FileEncoding(MakeManifest(std::move(plan), signer));
    // The bound given to MakeBody covers the body alone. Chain, revocation lists and signature
    // come on top, so a body just under the limit can still end in a manifest above it. Here the
    // figures are exact, and nothing has been written yet.
    if (manifest.size() > kReaderLimit)
        RefuseOversize(std::to_string(entries), std::to_string(manifest.size()) + " bytes");
    WriteFile(args.RequirePath("out"), manifest);
    return 0;
}

std::vector<Option> Options() {
    std::vector<Option> o = {
        {"folder", "DIR", "the folder to sign"},
        {"key", "KEY",
         "the signer's private key (PEM file or pkcs11: URI); it issues the object certificate"},
        {"chain", "FILE",
         "certificates with their signatures, the signing certificate first: a certificate "
         "file or certificate/signature pairs (repeatable, in order)"},
        {"cert", "FILE", "one chain certificate, its signature in FILE.sig (repeatable)"},
        {"mode", "MODE", "folders (default: sign the subfolders) or files (the top files only)"},
        {"only", "NAME", "sign only this top-level entry (repeatable)"},
        {"with-top-files", "", "folders mode: list the top folder's files as well"},
        {"no-follow", "",
         "leave symbolic links out (with a warning) instead of signing what they name"},
        {"hash", "ALG", "content hash: sha256 (default), sha1, rmd160"},
        {"threads", "N", "threads that hash the files (default: one per core; 1: one thread)",
         "j"}};
    AddSignerOptions(o);
    // Kept as a second list so that the signer options added above stand between the two groups.
    std::vector<Option> rest = {
        {"time", "DATE", "the time of signing (default now)"},
        {"minor", "ATOM",
         "the second atom of (version 1 ATOM) (default 1, which declares the file sizes)"},
        {"token", "HEX", "the 4-byte random token as 8 hex digits (default random)"},
        {"crl", "FILE", "embed this revocation-list sequence (repeatable)"},
        {"tag", "TEXT", "tag of the object certificate, e.g. '(install)'"}};
    o.insert(o.end(), rest.begin(), rest.end());
    AddValidityOptions(o);
    o.push_back({"comment", "TEXT", "comment of the object certificate"});
    o.push_back({"no-check-chain", "",
                 "allow a chain that is empty or does not certify the signer (tests)"});
    o.push_back({"out", "FILE", "the manifest file"});
    return o;
}

}  // namespace

Command ManifestCommand() {
    return {"manifest",
            "vesk2-sign manifest --folder DIR --key KEY --chain FILE [options] --out FILE",
            "Signs a folder: a manifest listing its files with their SHA-256, whose\n"
            "object certificate (issued and signed by KEY) has the hash of version,\n"
            "type, time of signing and body as subject, followed by the chain and\n"
            "the embedded revocation lists. Symbolic links are signed as what they name;\n"
            "links that name nothing, sockets and FIFOs are left out with a warning. Folders\n"
            "may nest 1024 deep, as the verifier accepts. In folders mode the top folder's\n"
            "own files are left out (with a warning) unless --with-top-files, and the\n"
            "verifier does not check the top folder for extra entries. A manifest larger\n"
            "than the 32 MiB the verifier reads is refused (about 550,000 entries of short\n"
            "names, fewer of long ones): sign such a tree with a manifest per subfolder.",
            Options(), Run};
}

}  // namespace vesk2::sign
