// vesk2-sign init: a trust store and keys to sign with, in one command.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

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
    // With --pkcs11 both pairs are made inside the token and only their
    // public keys are written.
    const std::optional<std::string> token = args.Get("pkcs11");
    if (token && (args.Has("passphrase-file") || args.Has("encrypt")))
        throw UsageError("--pkcs11 keeps the private keys in the token: no passphrase applies");
    if (token && !IsTokenUri(*token)) throw UsageError("--pkcs11 needs a pkcs11: URI");
    std::string signerKey = Utf8FromPath(keys / "signer.pem");
    std::optional<PrivateKey> root;
    Sexp rootPublic, signerPublic;
    if (token) {
        TokenAccess access = TokenAccessFrom(args);
        rootPublic = GenerateTokenKey(KeyInTokenUri(*token, "root", true), bits, access);
        signerPublic = GenerateTokenKey(KeyInTokenUri(*token, "signer", true), bits, access);
        root.emplace(LoadTokenKey(KeyInTokenUri(*token, "root", true), access));
        signerKey = WithoutPin(KeyInTokenUri(*token, "signer", true));
    } else {
        root.emplace(PrivateKey::GenerateRsa(bits));
        SavePrivateKey(args, *root, keys / "root.pem", force);
        rootPublic = root->Public();
        PrivateKey signer = PrivateKey::GenerateRsa(bits);
        SavePrivateKey(args, signer, keys / "signer.pem", force);
        signerPublic = signer.Public();
    }
    WriteSexpFile(keys / "root.pem.pub", rootPublic);
    WriteSexpFile(keys / "signer.pem.pub", signerPublic);

    AclEntrySpec trust;
    trust.subject = rootPublic;
    trust.propagate = true;
    trust.tag = tag;
    trust.comment = "vesk2-sign init: the root";
    WriteSexpFile(global / "acl/root.acl", MakeAclEntry(trust));
    AclEntrySpec revocation;
    revocation.subject = rootPublic;
    revocation.tag = TagFrom("(revoke updates)");
    revocation.comment = "vesk2-sign init: the root's revocation authority";
    WriteSexpFile(global / "acl/revoke.acl", MakeAclEntry(revocation));

    // The signing certificate: the root grants the signer the tag for ten
    // years, in the home store's certificate file.
    CertSpec plan;
    plan.issuer = rootPublic;
    plan.subject = signerPublic;
    plan.tag = tag;
    plan.validity = Validity{YearsFromNow(0), YearsFromNow(10)};
    const Sexp cert = MakeCert(plan);
    const Sexp signature = Signer(*root).Sign(cert);
    const fs::path certFile = home / "cert/signer.cert";
    WriteSexpFile(certFile, MakeCertFile({{{cert, signature}, "vesk2-sign init"}}));

    std::printf(
        "made %s: %s, store/global/acl/{root,revoke}.acl,\n"
        "store/home/cert/signer.cert (valid until %s)\n\n",
        Utf8FromPath(dir).c_str(),
        token ? "keys root and signer in the token (public keys in keys/*.pem.pub)"
              : "keys/root.pem, keys/signer.pem",
        plan.validity->notAfter->c_str());
    std::string moduleOption;
    if (auto module = args.Get("pkcs11-module"))
        moduleOption = " --pkcs11-module " + Quoted(*module);
    if (auto pins = args.Get("pin-file")) moduleOption += " --pin-file " + Quoted(*pins);
    std::printf(
        "Sign a folder:\n  vesk2-sign manifest --folder FOLDER --key %s%s --chain %s "
        "--tag '%s' --out FOLDER.manifest\n",
        Quoted(signerKey).c_str(), token ? moduleOption.c_str() : "", Quoted(certFile).c_str(),
        tagText.c_str());
    std::printf(
        "Verify it:\n  vesk2 --global %s --home %s verify FOLDER FOLDER.manifest "
        "--tag '%s' --fail-on-extra\n",
        Quoted(global).c_str(), Quoted(home).c_str(), tagText.c_str());
    return 0;
}

}  // namespace

Command InitCommand() {
    return {"init",
            "vesk2-sign init DIR [--tag TEXT] [--bits N] [--passphrase-file FILE] [--force]\n"
            "       vesk2-sign init DIR --pkcs11 URI [--tag TEXT] [--bits N]",
            "Sets up signing in one command. It makes a root key and a signing key (DIR/keys),\n"
            "the root's ACL entries, for the tag and as the authority of the revocation lists\n"
            "of (revoke updates) (DIR/store/global/acl), the signing certificate the root\n"
            "issues to the signing key for ten years (DIR/store/home/cert/signer.cert), and\n"
            "the store folders; then prints the commands that sign and verify a folder.",
            {{"tag", "TEXT", "the tag the root is trusted for and grants (default (install))"},
             {"bits", "N", "RSA key size (default 2048)"},
             {"passphrase-file", "FILE", "encrypt the private keys with the first line of FILE"},
             {"encrypt", "", "encrypt the private keys with a passphrase asked on the terminal"},
             {"force", "", "replace existing private keys"},
             {"pkcs11", "URI",
              "make the root and signing keys inside the PKCS#11 token the URI names "
              "(labelled root and signer)"},
             {"pkcs11-module", "PATH",
              "the PKCS#11 module (default: $VESK2_PKCS11_MODULE, else p11-kit's proxy)"},
             {"pin-file", "FILE", "the token's user PIN: the first line of FILE"}},
            Run};
}

}  // namespace vesk2::sign
