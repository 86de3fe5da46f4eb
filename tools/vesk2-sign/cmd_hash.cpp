// SPDX-License-Identifier: Apache-2.0
// vesk2-sign hash: hashes of keys, expressions and files.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Computes the digest of a key, an S-expression or a file's plain bytes, and either prints it in
// hex or writes it as a hash expression. Run first settles which bytes are covered, then digests
// them the same way in each case.
int Run(const Args& args) {
    const std::filesystem::path in = args.RequirePath("in");
    HashAlg alg = ParseHashAlg(args.Get("alg").value_or("sha256"));
    std::string bytes = ReadFile(in);
    std::string covered;
    if (args.Has("raw")) {
        // Nothing is parsed here, so a file of any kind will do; --raw also wins over --canonical
        // when both are given.
        covered = bytes;
    } else {
        // The first byte picks the reader: '(' means an S-expression, anything else, an empty file
        // included, is loaded as a public key.
        Sexp object = !bytes.empty() && bytes[0] == '(' ? ReadSexpFile(in) : LoadPublicKey(in);
        covered = args.Has("canonical") ? Canonical(object) : FileEncoding(object);
    }
    std::string digest = Digest(alg, covered);
    if (auto out = args.GetPath("out")) {
        WriteSexpFile(*out, HashSexp(alg, digest));
    } else {
        std::printf("%s\n", Hex(digest).c_str());
    }
    return 0;
}

}  // namespace

Command HashCommand() {
    return {"hash",
            "vesk2-sign hash --in FILE [--alg ALG] [--canonical|--raw] [--out FILE]",
            "Hashes a key or S-expression (its file encoding, with display hints),\n"
            "and writes (hash ALG VALUE) to --out, or prints the digest in hex.",
            {{"in", "FILE", "a key (S-expression or PEM) or any S-expression file"},
             {"alg", "ALG", "sha256 (default), sha1 or rmd160"},
             {"canonical", "", "hash the canonical encoding (display hints left out)"},
             {"raw", "", "hash the file's bytes as they are"},
             {"out", "FILE", "write the (hash ...) expression here"}},
            Run};
}

}  // namespace vesk2::sign
