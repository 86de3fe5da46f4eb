// SPDX-License-Identifier: Apache-2.0
// vesk2-sign init: a trust store and keys to sign with, in one command.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;
namespace fs = std::filesystem;

// Quotes a path for the shell commands printed.
std::string Quoted(const fs::path& path) {
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string text = Utf8FromPath(path), out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Today's date, midnight UTC, `years` on; the last day of February when
// today is the 29th and that year has none.
std::string YearsFromNow(int years) {
    namespace chr = std::chrono;
    const chr::year_month_day today{chr::floor<chr::days>(chr::system_clock::now())};
    chr::year_month_day then = today + chr::years(years);
    if (!then.ok()) then = then.year() / then.month() / chr::last;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u_00:00:00", int(then.year()),
                  unsigned(then.month()), unsigned(then.day()));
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
    const fs::path keys = dir / "keys", store = dir / "store", global = store / "global",
                   home = store / "home";
    const fs::path certFile = home / "cert/signer.cert";

    // Keys and trusted entries go only into folders no one else can
    // change: each folder is made here or, when it exists, must belong to
    // this user and be writable by no one else. Folders are checked from
    // the top down, so none can be swapped once checked. DIR itself may be
    // a link the caller named; its parents are the caller's choice.
    std::error_code ec;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    struct Folder {
        fs::path path;
        unsigned mode;
    };
    const Folder folders[] = {{dir, 0755},    {keys, 0700},           {store, 0755},
                              {global, 0755}, {global / "acl", 0755}, {global / "cert", 0755},
                              {home, 0755},   {home / "cert", 0755}};
    for (const Folder& folder : folders) {
        const std::string why =
            vesk2::cli::MakeOwnFolder(folder.path, folder.mode, &folder == folders);
        if (!why.empty()) {
            throw Error(Utf8FromPath(folder.path) + " " + why +
                        ": not used (keys and trusted entries need folders only you can change)");
        }
    }
    // Every file is made new; one already there (or a link) is an error
    // unless --force, which replaces it (a link itself, never what it names).
    const Existing existing = force ? Existing::kReplace : Existing::kRefuse;
    if (!force) {
        for (const fs::path& file : {keys / "root.pem", keys / "root.pem.pub", keys / "signer.pem",
                                     keys / "signer.pem.pub", global / "acl/root.acl",
                                     global / "acl/revoke.acl", certFile}) {
            if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
                throw Error(Utf8FromPath(file) + " exists already (use --force)");
        }
    }
    auto write = [&](const fs::path& file, const Sexp& e) {
        WriteFileAtomically(file, FileEncoding(e), FileAccess::kPublic, existing);
    };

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
    write(keys / "root.pem.pub", rootPublic);
    write(keys / "signer.pem.pub", signerPublic);

    AclEntrySpec trust;
    trust.subject = rootPublic;
    trust.propagate = true;
    trust.tag = tag;
    trust.comment = "vesk2-sign init: the root";
    write(global / "acl/root.acl", MakeAclEntry(trust));
    AclEntrySpec revocation;
    revocation.subject = rootPublic;
    revocation.tag = TagFrom("(revoke updates)");
    revocation.comment = "vesk2-sign init: the root's revocation authority";
    write(global / "acl/revoke.acl", MakeAclEntry(revocation));

    // The signing certificate: the root grants the signer the tag for ten
    // years, in the home store's certificate file.
    CertSpec plan;
    plan.issuer = rootPublic;
    plan.subject = signerPublic;
    plan.tag = tag;
    plan.validity = Validity{YearsFromNow(0), YearsFromNow(10)};
    const Sexp cert = MakeCert(plan);
    const Sexp signature = Signer(*root).Sign(cert);
    write(certFile, MakeCertFile({{{cert, signature}, "vesk2-sign init"}}));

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
        "--tag '%s' --check-top --fail-on-extra\n",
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
            "the store folders; then prints the commands that sign and verify a folder.\n"
            "Existing folders must belong to you and be writable by no one else; existing\n"
            "files are refused unless --force.",
            {{"tag", "TEXT", "the tag the root is trusted for and grants (default (install))"},
             {"bits", "N", "RSA key size (default 2048)"},
             {"passphrase-file", "FILE", "encrypt the private keys with the first line of FILE"},
             {"encrypt", "", "encrypt the private keys with a passphrase asked on the terminal"},
             {"force", "", "replace existing files (a link is replaced, never followed)"},
             {"pkcs11", "URI",
              "make the root and signing keys inside the PKCS#11 token the URI names "
              "(labelled root and signer)"},
             {"pkcs11-module", "PATH",
              "the PKCS#11 module (default: $VESK2_PKCS11_MODULE, else p11-kit's proxy)"},
             {"pin-file", "FILE", "the token's user PIN: the first line of FILE"}},
            Run};
}

}  // namespace vesk2::sign
