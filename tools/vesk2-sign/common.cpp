// SPDX-License-Identifier: Apache-2.0
// Shared option handling.
#include "common.h"

namespace vesk2::sign {

using namespace vesk2::producer;

void AddTokenOptions(std::vector<Option>& options) {
    for (const Option& o : options) {
        // A command such as sign reaches this function twice, through the signer and the principal
        // options. Finding pkcs11-module stands for the whole pair, so the two options must be
        // added together.
        if (o.name == "pkcs11-module") return;
    }
    options.push_back({"pkcs11-module", "PATH",
                       "the PKCS#11 module for keys given as pkcs11: URIs (default: "
                       "$VESK2_PKCS11_MODULE, else p11-kit's proxy module)"});
    options.push_back({"pin-file", "FILE",
                       "the token's user PIN: the first line of FILE (else pin-source or "
                       "pin-value in the URI, else asked on the terminal)"});
}

// Builds the names from the role: "signer" gives signer-key, signer-hash, signer-hash-of and
// signer-hash-alg. A command may call this for several roles, as the token options are still added
// once.
void AddPrincipalOptions(std::vector<Option>& options, const std::string& role) {
    options.push_back({role + "-key", "KEY",
                       "the " + role +
                           " is this public key (S-expression, PEM public or private key, or "
                           "a pkcs11: URI)"});
    options.push_back({role + "-hash", "FILE", "the " + role + " is the (hash ...) held in FILE"});
    options.push_back({role + "-hash-of", "FILE",
                       "the " + role + " is the hash of the key or expression in FILE"});
    options.push_back({role + "-hash-alg", "ALG",
                       "algorithm for --" + role + "-hash-of: sha1, sha256 (default), rmd160"});
    AddTokenOptions(options);
}

void AddSubjectOptions(std::vector<Option>& options) {
    options.push_back({"subject-k-of-n", "K", "the subject is K of the --member keys"});
    options.push_back({"member", "FILE", "a public key of a k-of-n subject (repeat, in order)"});
    options.push_back({"subject-name", "NAME",
                       "an SDSI name subject (repeat for further names); relative to the issuer, "
                       "or to --subject-key/--subject-hash when given"});
}

void AddValidityOptions(std::vector<Option>& options) {
    options.push_back({"not-before", "DATE",
                       "start of validity (YYYY-MM-DD_hh:mm:ss, ISO 8601, YYYY-MM-DD or now)"});
    options.push_back({"not-after", "DATE", "end of validity"});
    options.push_back({"valid", "", "write the validity element even without dates"});
}

void AddSignerOptions(std::vector<Option>& options) {
    options.push_back({"sig-alg", "ALG",
                       "rsa-pss (default for RSA), rsa-1.5, dsa-sha1 (default and only for DSA)"});
    options.push_back({"sig-hash", "ALG", "hash element: sha256 (default for RSA), sha1, rmd160"});
    options.push_back({"passphrase-file", "FILE",
                       "the passphrase of an encrypted private key: the first line of FILE "
                       "(else asked on the terminal)"});
    AddTokenOptions(options);
}

TokenAccess TokenAccessFrom(const Args& args) {
    TokenAccess access;
    access.module = args.Get("pkcs11-module").value_or("");
    access.pinFile = args.Get("pin-file").value_or("");
    // Passed as a callback, so the terminal is asked only if the token code needs a PIN and calls
    // it.
    access.askPin = [](const std::string& prompt) {
        return vesk2::cli::ReadHidden(prompt.c_str());
    };
    return access;
}

Sexp PublicKeyFrom(const Args& args, const std::string& keyText) {
    if (IsTokenUri(keyText)) return LoadTokenPublicKey(keyText, TokenAccessFrom(args));
    return LoadPublicKey(PathFromUtf8(keyText));
}

namespace {

// An empty result means that --passphrase-file was not given, since a file with an empty first
// line throws. Both callers rely on this to decide whether to ask on the terminal.
std::string PassphraseFromFile(const Args& args) {
    auto file = args.Get("passphrase-file");
    if (!file) return {};
    std::string text = ReadFile(PathFromUtf8(*file));
    // Without a newline, find gives npos and substr keeps the whole text. The next line drops the
    // carriage return of a CRLF file, so "abc\r\n" gives "abc".
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) throw Error(*file + ": the passphrase is empty");
    return text;
}

}  // namespace

PrivateKey LoadPrivateKey(const Args& args, const std::string& keyText) {
    if (IsTokenUri(keyText)) return LoadTokenKey(keyText, TokenAccessFrom(args));
    const std::filesystem::path keyFile = PathFromUtf8(keyText);
    std::string passphrase = PassphraseFromFile(args);
    // The terminal is asked only when the file is encrypted and no passphrase file was given. An
    // unencrypted key then reaches Load with an empty passphrase.
    if (passphrase.empty() && IsEncryptedPem(ReadFile(keyFile))) {
        passphrase =
            vesk2::cli::ReadHidden(("passphrase for " + Utf8FromPath(keyFile) + ": ").c_str());
    }
    return PrivateKey::Load(keyFile, passphrase);
}

void SavePrivateKey(const Args& args, const PrivateKey& key, const std::filesystem::path& file,
                    bool replace) {
    std::string passphrase = PassphraseFromFile(args);
    // A passphrase file takes precedence over --encrypt, which then asks nothing. With neither
    // option, Save gets an empty passphrase.
    if (passphrase.empty() && args.Has("encrypt")) {
        passphrase =
            vesk2::cli::ReadHidden(("passphrase for " + Utf8FromPath(file) + ": ").c_str());
        // An empty answer must stop here: Save would get the same empty passphrase as when no
        // encryption was asked for.
        if (passphrase.empty())
            throw UsageError("--encrypt needs a terminal to ask on, or --passphrase-file");
        if (vesk2::cli::ReadHidden("the same again: ") != passphrase)
            throw UsageError("the two passphrases differ");
    }
    key.Save(file, replace, passphrase);
}

Sexp ReadSexpFile(const std::filesystem::path& path) {
    // ReadOne sees bytes and cannot name their file, so the path is put in front of the message
    // here.
    try {
        return ReadOne(ReadFile(path));
    } catch (const Error& e) {
        throw Error(Utf8FromPath(path) + ": " + e.what());
    }
}

void WriteSexpFile(const std::filesystem::path& path, const Sexp& e) {
    WriteFile(path, FileEncoding(e));
}

namespace {

// A key from a PEM file, or any expression from an S-expression file.
Sexp KeyOrExpression(const std::filesystem::path& path) {
    std::string bytes = ReadFile(path);
    // The very first byte decides: "(" selects the S-expression reader, which accepts expressions
    // that are not keys, and anything else goes to LoadPublicKey. An empty file takes the second
    // way too.
    if (!bytes.empty() && bytes[0] == '(') return ReadSexpFile(path);
    return LoadPublicKey(path);
}

}  // namespace

std::optional<Sexp> PrincipalFrom(const Args& args, const std::string& role) {
    // Counts the three ways to name a principal, of which at most one may be used. --ROLE-hash-alg
    // is left out of the count because it only adjusts --ROLE-hash-of and has no effect on the
    // other two.
    int given = args.Has(role + "-key") + args.Has(role + "-hash") + args.Has(role + "-hash-of");
    if (given > 1) {
        throw UsageError("give only one of --" + role + "-key, --" + role + "-hash and --" + role +
                         "-hash-of");
    }
    if (auto key = args.Get(role + "-key")) return PublicKeyFrom(args, *key);
    if (auto file = args.Get(role + "-hash")) {
        Sexp hash = ReadSexpFile(PathFromUtf8(*file));
        // The three items are the word hash itself, ALG and VALUE.
        if (NameOf(hash) != "hash" || hash.items.size() != 3) {
            throw Error(*file + ": not a (hash ALG VALUE) expression");
        }
        return hash;
    }
    if (auto file = args.Get(role + "-hash-of")) {
        HashAlg alg = ParseHashAlg(args.Get(role + "-hash-alg").value_or("sha256"));
        Sexp of =
            IsTokenUri(*file) ? PublicKeyFrom(args, *file) : KeyOrExpression(PathFromUtf8(*file));
        return HashOf(of, alg);
    }
    return std::nullopt;
}

// The forms are tried in a fixed order. K-of-n comes first and excludes the principal and name
// options; then names, for which a principal is an optional base; then a principal by itself.
// Because the k-of-n branch always returns or throws, a --member seen after it has no K to belong
// to.
Sexp SubjectFrom(const Args& args) {
    std::optional<Sexp> principal = PrincipalFrom(args, "subject");
    if (args.Has("subject-k-of-n")) {
        if (principal || args.Has("subject-name")) {
            throw UsageError("--subject-k-of-n stands alone (its keys are --member)");
        }
        std::string text = args.Require("subject-k-of-n");
        unsigned k = 0;
        try {
            k = static_cast<unsigned>(std::stoul(text));
        } catch (...) {
            throw UsageError("--subject-k-of-n needs a number");
        }
        std::vector<Sexp> keys;
        for (const std::string& file : args.All("member"))
            keys.push_back(PublicKeyFrom(args, file));
        return KOfN(k, std::move(keys));
    }
    if (args.Has("member")) throw UsageError("--member belongs to --subject-k-of-n");
    // The principal may be nullopt here, so this test has to come before the one that demands a
    // principal.
    if (args.Has("subject-name")) return NameSubject(args.All("subject-name"), principal);
    if (!principal) {
        throw UsageError(
            "name the subject: --subject-key, --subject-hash, --subject-hash-of, "
            "--subject-k-of-n or --subject-name");
    }
    return *principal;
}

// Tells "no validity" from "validity without dates": --valid alone returns a Validity on which
// neither bound has been set, while no option at all returns nullopt.
std::optional<Validity> ValidityFrom(const Args& args) {
    if (!args.Has("not-before") && !args.Has("not-after") && !args.Has("valid")) {
        return std::nullopt;
    }
    Validity validity;
    if (auto t = args.Get("not-before")) validity.notBefore = ParseTime(*t);
    if (auto t = args.Get("not-after")) validity.notAfter = ParseTime(*t);
    return validity;
}

Signer SignerFrom(const Args& args, const std::string& keyText) {
    Signer signer(LoadPrivateKey(args, keyText));
    if (auto alg = args.Get("sig-alg")) signer.alg = ParseSigAlg(*alg);
    // The default hash depends on the algorithm, so --sig-alg has to be applied first. With
    // dsa-sha1 and no --sig-hash the result is Sha1; with the other algorithms it is Sha256.
    if (auto hash = args.Get("sig-hash")) {
        signer.hash = ParseHashAlg(*hash);
    } else {
        signer.hash = signer.alg == SigAlg::DsaSha1 ? HashAlg::Sha1 : HashAlg::Sha256;
    }
    return signer;
}

Sexp TagFrom(const std::string& text) {
    Sexp tag = ParsePlain(text, "tag");
    // The count includes the leading word tag, so fewer than two items means that the text added
    // nothing to it.
    if (tag.items.size() < 2) throw UsageError("the tag text '" + text + "' is empty");
    return tag;
}

}  // namespace vesk2::sign
