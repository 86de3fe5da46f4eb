// SPDX-License-Identifier: Apache-2.0
// vesk2-sign sign and check: signatures over S-expression files.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Makes and checks signatures kept in a file apart from the S-expression they cover. Signing loads
// the key, settles which principal the signature names, reads the object and writes the signature;
// checking reads both files and turns the result into an exit status.
int RunSign(const Args& args) {
    Signer signer = SignerFrom(args, args.Require("key"));
    // Without a --signer-... option this is nullopt, which leaves the choice of principal to
    // Signer::Sign.
    signer.principal = PrincipalFrom(args, "signer");
    Sexp object = ReadSexpFile(args.RequirePath("in"));
    WriteSexpFile(args.RequirePath("out"), signer.Sign(object));
    return 0;
}

int RunCheck(const Args& args) {
    Sexp signature = ReadSexpFile(args.RequirePath("sig"));
    Sexp object = ReadSexpFile(args.RequirePath("in"));
    std::string why;
    // A mismatch is a normal result with status 1 and a reason; an Error while reading either file
    // leaves by exception instead.
    if (!CheckSignature(signature, object, &why)) {
        std::fprintf(stderr, "vesk2-sign check: signature does not verify: %s\n", why.c_str());
        return 1;
    }
    std::printf("signature verifies\n");
    return 0;
}

}  // namespace

Command SignCommand() {
    std::vector<Option> o = {{"key", "KEY", "the signer's private key (PEM file or pkcs11: URI)"},
                             {"in", "FILE", "the S-expression to sign (usually a certificate)"},
                             {"out", "FILE", "the signature file"}};
    AddSignerOptions(o);
    // The role must be the string RunSign gives PrincipalFrom, because the option names are built
    // from it.
    AddPrincipalOptions(o, "signer");
    return {"sign",
            "vesk2-sign sign --key KEY --in FILE --out SIG [--sig-alg ALG] [--sig-hash ALG]",
            "Signs an S-expression: (signature (hash ALG D) SIGNER (ALGORITHM VALUE)),\n"
            "D the digest of the file encoding (with display hints). The signer\n"
            "principal is the key's public key unless --signer-... names another\n"
            "(for crafted tests).",
            o, RunSign};
}

Command CheckCommand() {
    return {"check",
            "vesk2-sign check --sig SIG --in FILE",
            "Checks a signature over an S-expression with libcrypto (exit 0 when it\n"
            "verifies, 1 when not).",
            {{"sig", "FILE", "the signature"}, {"in", "FILE", "the signed S-expression"}},
            RunCheck};
}

}  // namespace vesk2::sign
