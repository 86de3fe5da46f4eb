// SPDX-License-Identifier: Apache-2.0
// vesk2-sign certfile: certificate files with owner lists.
#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Packs certificates, their signatures and owner texts into one certificate file. Run makes two
// passes: the first turns the ordered options into pending entries of file names, the second reads
// those files, checks the kind of each and collects them in command-line order. The output is
// written only after the inputs have been read and accepted.
int Run(const Args& args) {
    struct Pending {
        std::string cert, sig, owner;
    };
    std::vector<Pending> pending;
    for (auto& [name, value] : args.Ordered()) {
        if (name == "cert") {
            // --cert a.cert opens an entry with a.cert.sig and an empty owner; a later --sig or
            // --owner overwrites these defaults.
            pending.push_back({value, value + ".sig", ""});
            continue;
        }
        if (name != "sig" && name != "owner") continue;
        // Both options attach to the latest --cert, so one before the first has no entry to go to.
        if (pending.empty()) throw UsageError("--" + name + " belongs to a --cert before it");
        (name == "sig" ? pending.back().sig : pending.back().owner) = value;
    }
    if (pending.empty()) throw UsageError("give at least one --cert");
    std::vector<CertFileEntry> entries;
    for (const Pending& p : pending) {
        Sexp cert = ReadSexpFile(PathFromUtf8(p.cert));
        Sexp sig = ReadSexpFile(PathFromUtf8(p.sig));
        if (NameOf(cert) != "cert") throw Error(p.cert + ": not a certificate");
        if (NameOf(sig) != "signature") throw Error(p.sig + ": not a signature");
        entries.push_back({{cert, sig}, p.owner});
    }
    WriteSexpFile(args.RequirePath("out"), MakeCertFile(entries));
    return 0;
}

}  // namespace

Command CertFileCommand() {
    return {"certfile",
            "vesk2-sign certfile --cert C1 [--sig S1] [--owner TEXT] [--cert C2 ...] --out FILE",
            "Makes a certificate file (sequence CERT SIGNATURE (owner TEXT) ...), the\n"
            "chain in the order given. A certificate's signature defaults to CERT.sig.",
            {{"cert", "FILE", "a certificate (starts a new entry)"},
             {"sig", "FILE", "its signature (default: CERT.sig)"},
             {"owner", "TEXT", "its owner text (default empty)"},
             {"out", "FILE", "the certificate file (the store reads *.cert)"}},
            Run};
}

}  // namespace vesk2::sign
