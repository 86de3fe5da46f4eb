// vesk2-sign key: key pairs.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Makes RSA or DSA key pairs, or extracts the public half of an existing key. The single
// positional argument picks the path: pub only converts --in to --out, while rsa and dsa generate
// a key, save the private half through SavePrivateKey and then write the public expression beside
// it.
int Run(const Args& args) {
    const auto& pos = args.Positional();
    if (pos.size() != 1) throw UsageError("name the kind: rsa, dsa or pub");
    const std::string& kind = pos[0];
    // Handled first because here --out names the public key file, not a private one, and the key
    // size plays no part.
    if (kind == "pub") {
        Sexp key = LoadPublicKey(args.RequirePath("in"));
        WriteSexpFile(args.RequirePath("out"), key);
        return 0;
    }
    if (kind != "rsa" && kind != "dsa") throw UsageError("unknown key kind '" + kind + "'");
    // Required before the key is generated, so a missing --out fails before the slow step.
    std::string out = args.Require("out");
    std::string pub = args.Get("pub").value_or(out + ".pub");
    int bits = kind == "rsa" ? 2048 : 1024;
    if (auto text = args.Get("bits")) {
        try {
            bits = std::stoi(*text);
        } catch (...) {
            throw UsageError("--bits needs a number");
        }
    }
    PrivateKey key = kind == "rsa" ? PrivateKey::GenerateRsa(bits) : PrivateKey::GenerateDsa(bits);
    // Saving the private key first means that a refusal to replace it also leaves the old public
    // file alone. --force matters only for this file; the public one is written without asking.
    SavePrivateKey(args, key, PathFromUtf8(out), args.Has("force"));
    WriteSexpFile(PathFromUtf8(pub), key.Public());
    return 0;
}

}  // namespace

Command KeyCommand() {
    return {"key",
            "vesk2-sign key rsa|dsa --out KEY [--bits N] [--pub FILE] [--force]\n"
            "       vesk2-sign key pub --in KEY --out FILE",
            "Makes a key pair, or writes the public key S-expression of a key.\n"
            "rsa: RSA with at least 2048 bits (default 2048), exponent 65537.\n"
            "dsa: DSA with a 160-bit q for dsa-sha1 (default 1024 bits).\n"
            "The private key is written as PEM with mode 0600 to KEY (an existing\n"
            "file is refused unless --force), the public key S-expression to\n"
            "KEY.pub or --pub.",
            {{"out", "FILE", "the private key (rsa, dsa) or the public key (pub)"},
             {"bits", "N", "key size in bits"},
             {"pub", "FILE", "where the public key goes (default: KEY.pub)"},
             {"force", "", "replace an existing private key file"},
             {"in", "FILE", "pub: the key to read (PEM private or public key)"},
             {"passphrase-file", "FILE",
              "encrypt the private key (PEM encryption, AES-256) with the first line of FILE"},
             {"encrypt", "", "encrypt the private key with a passphrase asked on the terminal"}},
            Run};
}

}  // namespace vesk2::sign
