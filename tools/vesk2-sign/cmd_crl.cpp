// SPDX-License-Identifier: Apache-2.0
// vesk2-sign crl: revocation lists with their covering certificate.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// The single certificate held in a file (a bare certificate, a certificate
// followed by its signature, or a certificate file with one certificate).
Sexp CertIn(const std::string& file) {
    // Collects each match instead of stopping at the first, so a file with two certificates is
    // refused rather than one of them being revoked by chance. Besides the top level, only the
    // direct items of a sequence are searched.
    std::vector<Sexp> found;
    for (Sexp& e : ReadAll(ReadFile(PathFromUtf8(file)))) {
        if (NameOf(e) == "cert") found.push_back(e);
        if (NameOf(e) == "sequence") {
            for (const Sexp& inner : e.items) {
                if (NameOf(inner) == "cert") found.push_back(inner);
            }
        }
    }
    if (found.size() != 1) throw Error(file + ": expected exactly one certificate");
    return found[0];
}

// Turns the value of --revoke-key into the subject to revoke. A token URI gives the public key
// from the token; a file that starts with '(' is read as an S-expression, so it need not be a key;
// anything else, an empty file included, goes to LoadPublicKey.
Sexp SubjectIn(const Args& args, const std::string& file) {
    if (IsTokenUri(file)) return PublicKeyFrom(args, file);
    const std::filesystem::path path = PathFromUtf8(file);
    std::string bytes = ReadFile(path);
    return !bytes.empty() && bytes[0] == '(' ? ReadSexpFile(path) : LoadPublicKey(path);
}

int Run(const Args& args) {
    Signer authority = SignerFrom(args, args.Require("key"));
    CrlSequenceSpec plan;
    plan.tag = TagFrom(args.Require("tag"));
    plan.validity.notBefore = ParseTime(args.Require("not-before"));
    plan.validity.notAfter = ParseTime(args.Require("not-after"));
    plan.contentHash = ParseHashAlg(args.Get("content-hash").value_or("sha256"));
    plan.comment = args.Get("comment");
    // Hash of the single items, chosen apart from contentHash, which covers the finished list.
    HashAlg itemHash = ParseHashAlg(args.Get("item-hash").value_or("sha256"));

    std::vector<CrlItem> certs, keys;
    // Running state of the loop below: items before any --revoked-at take the start of the
    // validity, later ones the latest date given. With --revoke-cert A --revoked-at D
    // --revoke-cert B, A is revoked at not-before and B at D.
    std::string at = *plan.validity.notBefore;
    for (auto& [name, value] : args.Ordered()) {
        if (name == "revoked-at") at = ParseTime(value);
        // Certificates and keys go to separate lists, each in command-line order, but both share
        // the one running date.
        if (name == "revoke-cert") certs.push_back(RevokeCertificate(CertIn(value), at, itemHash));
        if (name == "revoke-key") keys.push_back(RevokeKey(SubjectIn(args, value), at, itemHash));
    }
    plan.crl = MakeCrl(certs, keys);
    Sexp sequence = MakeCrlSequence(plan, authority);

    std::optional<std::string> out = args.Get("out");
    if (auto store = args.Get("store")) {
        if (out) throw UsageError("give --out or --store, not both");
        // The file name comes from the tag, so a new list for the same tag goes to the same file
        // in the store.
        out = Utf8FromPath(PathFromUtf8(*store) / PathFromUtf8(CrlFileName(plan.tag)));
    }
    if (!out) throw UsageError("--out or --store is required");
    WriteSexpFile(PathFromUtf8(*out), sequence);
    // With --store the caller did not choose the name, so it is printed; with --out nothing is.
    if (args.Has("store")) std::printf("%s\n", out->c_str());
    return 0;
}

std::vector<Option> Options() {
    std::vector<Option> o = {
        {"key", "KEY", "the revocation authority's private key (PEM file or pkcs11: URI)"},
        {"tag", "TEXT", "the revocation tag, e.g. '(revoke updates)'"},
        {"not-before", "DATE", "start of the list's validity"},
        {"not-after", "DATE", "end of the list's validity"},
        {"revoke-cert", "FILE", "revoke this certificate (list1; repeat)"},
        {"revoke-key", "FILE",
         "revoke this key or subject (list2; repeat; a pkcs11: URI reads the key from a token)"},
        {"revoked-at", "DATE", "revocation time of the items that follow (default: not-before)"},
        {"item-hash", "ALG", "hash of the items: sha256 (default), sha1, rmd160"},
        {"content-hash", "ALG", "hash of the list in the certificate's subject (default sha256)"},
        {"comment", "TEXT", "a comment in the covering certificate"}};
    AddSignerOptions(o);
    o.push_back({"out", "FILE", "the sequence file"});
    o.push_back({"store", "DIR", "write DIR/TAGTEXT.crl, the store's name for it"});
    return o;
}

}  // namespace

Command CrlCommand() {
    return {"crl",
            "vesk2-sign crl --key KEY --tag TEXT --not-before DATE --not-after DATE\n"
            "       [--revoke-cert FILE] [--revoke-key FILE] ... --out FILE|--store DIR",
            "Makes a revocation list and its sequence (sequence (crl ..) (cert ..)\n"
            "(signature ..)): the certificate, issued and signed by KEY, has the hash\n"
            "of the list as subject, the tag (tag TEXT) and both dates.",
            Options(), Run};
}

}  // namespace vesk2::sign
