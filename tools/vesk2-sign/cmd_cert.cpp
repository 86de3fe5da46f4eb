// SPDX-License-Identifier: Apache-2.0
// vesk2-sign cert: certificates, signed on request.
#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Builds one certificate from the command-line options, writes it to --out and, when a signing key
// is given, writes a detached signature to a second file. Run fills a CertSpec field by field,
// MakeCert turns it into an S-expression, and that same object is both written and signed. Options
// declares what Run reads, partly through helpers that add whole groups of options, and
// CertCommand returns the two together.
int Run(const Args& args) {
    std::string out = args.Require("out");
    std::optional<Signer> signer;
    // Resolved before the issuer, because the signer's public key is the fallback issuer; without
    // --sign-key it stays empty and no signature is made.
    if (auto key = args.Get("sign-key")) signer.emplace(SignerFrom(args, *key));

    CertSpec plan;
    std::optional<Sexp> issuer = PrincipalFrom(args, "issuer");
    // An issuer named by options wins over the signing key, so the certificate may name an issuer
    // other than the key that signs it.
    if (!issuer && signer) issuer = signer->Public();
    if (!issuer) throw UsageError("name the issuer (--issuer-key, ... or --sign-key)");
    if (auto name = args.Get("issuer-name")) {
        // Wraps the key found above: --issuer-name alice over key K gives (name K alice).
        issuer = Named("name", {*issuer, Atom(*name)});
    }
    plan.issuer = *issuer;
    plan.subject = SubjectFrom(args);
    plan.version = !args.Has("no-version");
    plan.propagate = args.Has("propagate");
    if (auto tag = args.Get("tag")) plan.tag = TagFrom(*tag);
    plan.validity = ValidityFrom(args);
    plan.comment = args.Get("comment");
    if (auto rtag = args.Get("revocation-tag")) {
        plan.revocation =
            RevocationField(TagFrom(*rtag), args.Get("revocation-name").value_or("revocation"));
    } else if (args.Has("revocation-name")) {
        // A lone --revocation-name would otherwise be dropped without notice.
        throw UsageError("--revocation-name belongs to --revocation-tag");
    }
    Sexp cert = MakeCert(plan);
    WriteSexpFile(PathFromUtf8(out), cert);
    if (signer) {
        // --out a.cert gives a.cert.sig, the name that certfile and manifest look for beside a
        // --cert.
        WriteSexpFile(PathFromUtf8(args.Get("sig-out").value_or(out + ".sig")), signer->Sign(cert));
    } else if (args.Has("sig-out")) {
        throw UsageError("--sig-out needs --sign-key");
    }
    return 0;
}

std::vector<Option> Options() {
    std::vector<Option> o;
    AddPrincipalOptions(o, "issuer");
    o.push_back({"issuer-name", "NAME", "make the issuer the SDSI name (name ISSUER NAME)"});
    AddPrincipalOptions(o, "subject");
    AddSubjectOptions(o);
    o.push_back({"propagate", "", "allow the subject to delegate"});
    o.push_back({"tag", "TEXT", "the tag as plain text, e.g. '(install)' gives (tag (install))"});
    AddValidityOptions(o);
    o.push_back({"comment", "TEXT", "a comment element"});
    o.push_back({"revocation-tag", "TEXT",
                 "require revocation lists with this tag, e.g. '(revoke updates)'"});
    o.push_back({"revocation-name", "NAME", "name of the revocation field (default revocation)"});
    o.push_back({"no-version", "", "leave out (version 1)"});
    o.push_back({"sign-key", "KEY",
                 "sign the certificate with this private key (PEM file or pkcs11: URI)"});
    AddSignerOptions(o);
    o.push_back({"sig-out", "FILE", "where the signature goes (default: OUT.sig)"});
    o.push_back({"out", "FILE", "the certificate file"});
    return o;
}

}  // namespace

Command CertCommand() {
    return {"cert",
            "vesk2-sign cert --issuer-key K|--sign-key KEY --subject-key S [options] --out FILE",
            "Makes a certificate (cert (version 1) (issuer ..) (subject ..) [(propagate)]\n"
            "[tag] [(valid ..)] [(comment ..)] [revocation field]); with --sign-key also\n"
            "its signature (the issuer is then the signing key unless named).",
            Options(), Run};
}

}  // namespace vesk2::sign
