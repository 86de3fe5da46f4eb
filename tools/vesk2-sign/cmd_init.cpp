// vesk2-sign init: a trust store and keys to sign with, in one command.
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;
namespace fs = std::filesystem;

// Quotes a path for the shell commands printed.
std::string Quoted(const fs::path& path) {
    std::string text = Utf8FromPath(path), out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string YearsFromNow(int years) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_00:00:00", tm.tm_year + 1900 + years,
                  tm.tm_mon + 1, tm.tm_mday);
    return text;
}

int Run(const Args& args) {
    const auto& pos = args.Positional();
    if (pos.size() != 1) throw UsageError("name the folder to set up");
    const fs::path dir = fs::absolute(PathFromUtf8(pos[0]));
    const std::string tagText = args.Get("tag").value_or("(install)");
    const Sexp tag = TagFrom(tagText);
    const bool force = args.Has("force");
    int bits = 2048;
    if (auto text = args.Get("bits")) {
        try {
            bits = std::stoi(*text);
        } catch (...) {
            throw UsageError("--bits needs a number");
        }
    }
    const fs::path keys = dir / "keys", global = dir / "store/global", home = dir / "store/home";
    for (const fs::path& folder : {keys, global / "acl", global / "cert", home / "cert"})
        fs::create_directories(folder);

    // The root: trusted by the ACL for the tag (and whatever it delegates)
    // and as the authority of the revocation lists of (revoke updates).
    PrivateKey root = PrivateKey::GenerateRsa(bits);
    SavePrivateKey(args, root, keys / "root.pem", force);
    WriteSexpFile(keys / "root.pem.pub", root.Public());
    PrivateKey signer = PrivateKey::GenerateRsa(bits);
    SavePrivateKey(args, signer, keys / "signer.pem", force);
    WriteSexpFile(keys / "signer.pem.pub", signer.Public());

    AclEntrySpec trust;
    trust.subject = root.Public();
    trust.propagate = true;
    trust.tag = tag;
    trust.comment = "vesk2-sign init: the root";
    WriteSexpFile(global / "acl/root.acl", MakeAclEntry(trust));
    AclEntrySpec revocation;
    revocation.subject = root.Public();
    revocation.tag = TagFrom("(revoke updates)");
    revocation.comment = "vesk2-sign init: the root's revocation authority";
    WriteSexpFile(global / "acl/revoke.acl", MakeAclEntry(revocation));

    // The signing certificate: the root grants the signer the tag for ten
    // years, in the home store's certificate file.
    CertSpec plan;
    plan.issuer = root.Public();
    plan.subject = signer.Public();
    plan.tag = tag;
    plan.validity = Validity{YearsFromNow(0), YearsFromNow(10)};
    const Sexp cert = MakeCert(plan);
    const Sexp signature = Signer(root).Sign(cert);
    const fs::path certFile = home / "cert/signer.cert";
    WriteSexpFile(certFile, MakeCertFile({{{cert, signature}, "vesk2-sign init"}}));

    std::printf(
        "made %s: keys/root.pem, keys/signer.pem, store/global/acl/{root,revoke}.acl,\n"
        "store/home/cert/signer.cert (valid until %s)\n\n",
        Utf8FromPath(dir).c_str(), plan.validity->notAfter->c_str());
    std::printf(
        "Sign a folder:\n  vesk2-sign manifest --folder FOLDER --key %s --chain %s "
        "--tag '%s' --out FOLDER.manifest\n",
        Quoted(keys / "signer.pem").c_str(), Quoted(certFile).c_str(), tagText.c_str());
    std::printf(
        "Verify it:\n  vesk2 --global %s --home %s verify FOLDER FOLDER.manifest "
        "--tag '%s' --check-top --fail-on-extra\n",
        Quoted(global).c_str(), Quoted(home).c_str(), tagText.c_str());
    return 0;
}

}  // namespace

Command InitCommand() {
    return {"init",
            "vesk2-sign init DIR [--tag TEXT] [--bits N] [--passphrase-file FILE] [--force]",
            "Sets up signing in one command. It makes a root key and a signing key (DIR/keys),\n"
            "the root's ACL entries, for the tag and as the authority of the revocation lists\n"
            "of (revoke updates) (DIR/store/global/acl), the signing certificate the root\n"
            "issues to the signing key for ten years (DIR/store/home/cert/signer.cert), and\n"
            "the store folders; then prints the commands that sign and verify a folder.",
            {{"tag", "TEXT", "the tag the root is trusted for and grants (default (install))"},
             {"bits", "N", "RSA key size (default 2048)"},
             {"passphrase-file", "FILE", "encrypt the private keys with the first line of FILE"},
             {"encrypt", "", "encrypt the private keys with a passphrase asked on the terminal"},
             {"force", "", "replace existing private keys"}},
            Run};
}

}  // namespace vesk2::sign
