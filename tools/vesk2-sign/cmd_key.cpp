// SPDX-License-Identifier: Apache-2.0
// vesk2-sign key: key pairs.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Makes RSA or DSA key pairs, in files or inside a token, and extracts the public key of an
// existing key. Run branches on the positional kind: pub only reads and converts, a --pkcs11 URI
// hands over to MakeInToken, and the rest generates a pair and saves both halves. BitsFrom serves
// both ways of making a pair, with the default size supplied by the caller.
int BitsFrom(const Args& args, int fallback) {
    auto text = args.Get("bits");
    if (!text) return fallback;
    try {
        // stoi throws for text without a number and for one too large for an int; both end as the
        // same usage error.
        return std::stoi(*text);
    } catch (...) {
        throw UsageError("--bits needs a number");
    }
}

// The pair is made inside the token; only its public key is written.
int MakeInToken(const Args& args, const std::string& kind, const std::string& uri) {
    if (kind != "rsa") throw UsageError("keys made in a token are RSA keys");
    // Options that concern a private key file are refused rather than ignored, so no one expects a
    // file that is never made.
    if (args.Has("out") || args.Has("passphrase-file") || args.Has("encrypt"))
        throw UsageError("--pkcs11 keeps the private key in the token: give --pub, not --out");
    if (!IsTokenUri(uri)) throw UsageError("--pkcs11 needs a pkcs11: URI");
    // Required before the key is generated: a missing --pub found later would leave a pair in the
    // token with its public key unwritten.
    const std::string pub = args.Require("pub");
    Sexp key = GenerateTokenKey(uri, BitsFrom(args, 2048), TokenAccessFrom(args));
    WriteSexpFile(PathFromUtf8(pub), key);
    return 0;
}

int Run(const Args& args) {
    const auto& pos = args.Positional();
    if (pos.size() != 1) throw UsageError("name the kind: rsa, dsa or pub");
    const std::string& kind = pos[0];
    // Handled before the check of the other kinds, since it makes no key and reads --in instead.
    if (kind == "pub") {
        Sexp key = PublicKeyFrom(args, args.Require("in"));
        WriteSexpFile(args.RequirePath("out"), key);
        return 0;
    }
    if (kind != "rsa" && kind != "dsa") throw UsageError("unknown key kind '" + kind + "'");
    // Branches off before --out is required, because a pair made in a token has no private key
    // file.
    if (auto uri = args.Get("pkcs11")) return MakeInToken(args, kind, *uri);
    std::string out = args.Require("out");
    // --out k.pem puts the public key in k.pem.pub.
    std::string pub = args.Get("pub").value_or(out + ".pub");
    int bits = BitsFrom(args, kind == "rsa" ? 2048 : 1024);
    PrivateKey key = kind == "rsa" ? PrivateKey::GenerateRsa(bits) : PrivateKey::GenerateDsa(bits);
    // Saved before the public key: when an existing private key is refused, the public key file
    // beside it is not overwritten with one that does not match.
    SavePrivateKey(args, key, PathFromUtf8(out), args.Has("force"));
    WriteSexpFile(PathFromUtf8(pub), key.Public());
    return 0;
}

}  // namespace

Command KeyCommand() {
    return {"key",
            "vesk2-sign key rsa|dsa --out KEY [--bits N] [--pub FILE] [--force]\n"
            "       vesk2-sign key rsa --pkcs11 URI --pub FILE [--bits N]\n"
            "       vesk2-sign key pub --in KEY --out FILE",
            "Makes a key pair, or writes the public key S-expression of a key.\n"
            "rsa: RSA with at least 2048 bits (default 2048), exponent 65537.\n"
            "dsa: DSA with a 160-bit q for dsa-sha1 (default 1024 bits).\n"
            "The private key is written as PEM with mode 0600 to KEY (an existing\n"
            "file is refused unless --force), the public key S-expression to\n"
            "KEY.pub or --pub. With --pkcs11 the RSA pair is made inside the token the\n"
            "URI names, labelled with its object= attribute, the private key sensitive\n"
            "and never extractable; only the public key is written (--pub).",
            {{"out", "FILE", "the private key (rsa, dsa) or the public key (pub)"},
             {"bits", "N", "key size in bits"},
             {"pub", "FILE", "where the public key goes (default: KEY.pub)"},
             {"force", "", "replace an existing private key file"},
             {"in", "KEY", "pub: the key to read (PEM private or public key, or a pkcs11: URI)"},
             {"passphrase-file", "FILE",
              "encrypt the private key (PEM encryption, AES-256) with the first line of FILE"},
             {"encrypt", "", "encrypt the private key with a passphrase asked on the terminal"},
             {"pkcs11", "URI", "make the pair in the PKCS#11 token the URI names (object=LABEL)"},
             {"pkcs11-module", "PATH",
              "the PKCS#11 module (default: $VESK2_PKCS11_MODULE, else p11-kit's proxy)"},
             {"pin-file", "FILE", "the token's user PIN: the first line of FILE"}},
            Run};
}

}  // namespace vesk2::sign
