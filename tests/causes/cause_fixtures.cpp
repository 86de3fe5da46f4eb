// SPDX-License-Identifier: Apache-2.0
#include "cause_fixtures.h"

#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "producer/producer.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace causes {
namespace {

namespace fs = std::filesystem;
using vesk2::producer::PrivateKey;
using vesk2::producer::Sexp;
using vesk2::producer::SignedCert;

constexpr const char* kSigned = "2026-01-01_00:00:00";

const PrivateKey& Root() {
    return vesk2test::TestKey("rsa1");
}
const PrivateKey& Signer() {
    return vesk2test::TestKey("rsa2");
}
const PrivateKey& Middle() {
    return vesk2test::TestKey("rsa3");
}

vesk2::producer::Signer SignerOf(const PrivateKey& key) {
    return vesk2::producer::Signer(key, vesk2::producer::SigAlg::Rsa15,
                                   vesk2::producer::HashAlg::Sha256);
}

// (tag TEXT) of a plain text such as "(install)".
Sexp Tag(const char* text) {
    return vesk2::producer::ParsePlain(text);
}

struct CertPlan {
    const PrivateKey* issuer = &Root();
    Sexp subject = Sexp();
    bool propagate = false;
    std::string from = "2025-01-01_00:00:00";
    std::string to = "2070-12-31_00:00:00";
    bool revocable = false;  // requires the list (revoke updates)
};

SignedCert MakeCert(const CertPlan& plan) {
    vesk2::producer::CertSpec spec;
    spec.issuer = plan.issuer->Public();
    spec.subject = plan.subject;
    spec.propagate = plan.propagate;
    spec.tag = Tag("(install)");
    spec.validity = vesk2::producer::Validity{plan.from, plan.to};
    if (plan.revocable) spec.revocation = vesk2::producer::RevocationField(Tag("(revoke updates)"));
    Sexp cert = vesk2::producer::MakeCert(spec);
    return {cert, SignerOf(*plan.issuer).Sign(cert)};
}

SignedCert SigningCert(CertPlan plan = {}) {
    plan.subject = Signer().Public();
    return MakeCert(plan);
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    vesk2test::WriteFile(path, bytes);
}

void WriteManifest(const fs::path& path, const fs::path& folder, std::vector<SignedCert> chain,
                   std::vector<Sexp> crls = {},
                   vesk2::producer::ManifestMode mode = vesk2::producer::ManifestMode::Folders) {
    vesk2::producer::ManifestSpec plan;
    vesk2::producer::BodyOptions options;
    options.mode = mode;
    options.token = "tokn";
    plan.body = vesk2::producer::MakeBody(folder, options);
    plan.timeOfSigning = kSigned;
    plan.chain = std::move(chain);
    plan.crls = std::move(crls);
    plan.tag = Tag("(install)");
    Write(path,
          vesk2::producer::FileEncoding(vesk2::producer::MakeManifest(plan, SignerOf(Signer()))));
}

void WriteAcl(const fs::path& file, const PrivateKey& key, const char* tag, bool propagate) {
    vesk2::producer::AclEntrySpec plan;
    plan.subject = key.Public();
    plan.tag = Tag(tag);
    plan.propagate = propagate;
    Write(file, vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(plan)));
}

// A list of (revoke updates), valid 2025 to 2070, revoking `revoked`.
Sexp RevocationList(const std::vector<Sexp>& revoked) {
    std::vector<vesk2::producer::CrlItem> items;
    for (const Sexp& cert : revoked)
        items.push_back(vesk2::producer::RevokeCertificate(cert, "2025-06-01_00:00:00"));
    vesk2::producer::CrlSequenceSpec spec;
    spec.crl = vesk2::producer::MakeCrl(items, {});
    spec.tag = Tag("(revoke updates)");
    spec.validity = vesk2::producer::Validity{"2025-01-01_00:00:00", "2070-12-31_00:00:00"};
    return vesk2::producer::MakeCrlSequence(spec, SignerOf(Root()));
}

// A global store: root.acl trusting `root` for (install) with delegation,
// revoke.acl for the lists of (revoke updates), and a list of (revoke
// updates) revoking `revoked` (none: an empty list) unless `list` is false.
void WriteStore(const fs::path& global, const PrivateKey& root, const std::vector<Sexp>& revoked,
                bool list = true) {
    fs::create_directories(global / "cert");
    WriteAcl(global / "acl" / "root.acl", root, "(install)", true);
    WriteAcl(global / "acl" / "revoke.acl", Root(), "(revoke updates)", false);
    if (!list) return;
    const Sexp sequence = RevocationList(revoked);
    Write(
        global / "cert" /
            vesk2::producer::CrlFileName(*vesk2::producer::FindNamed(sequence.items.at(2), "tag")),
        vesk2::producer::FileEncoding(sequence));
}

void WriteCertFile(const fs::path& path, const SignedCert& cert) {
    Write(path, vesk2::producer::FileEncoding(vesk2::producer::MakeCertFile({{cert, "Signer"}})));
}

}  // namespace

void LayOutCauses(const fs::path& root) {
    const fs::path folder = root / "folder";
    Write(folder / "app" / "run.sh", "echo run\n");
    Write(folder / "docs" / "notes.txt", "notes\n");
    fs::create_directories(root / "home");

    // The stores.
    WriteStore(root / "global", Root(), {});
    WriteStore(root / "global-other-root", Middle(), {});
    fs::create_directories(root / "global-empty" / "acl");
    fs::create_directories(root / "global-empty" / "cert");
    WriteStore(root / "global-no-list", Root(), {}, false);
    // ACL entries, none of them for the lists of (revoke updates).
    WriteAcl(root / "global-install-only" / "acl" / "root.acl", Root(), "(install)", true);
    // A store another user could write (POSIX modes; the case is skipped
    // where they do not apply).
    WriteStore(root / "global-writable", Root(), {});
    fs::permissions(root / "global-writable", fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::add);

    // The manifests of the folder.
    WriteManifest(root / "good.manifest", folder, {SigningCert()});
    WriteManifest(root / "expired.manifest", folder, {SigningCert({.to = "2025-06-30_00:00:00"})});
    WriteManifest(root / "not-yet-valid.manifest", folder,
                  {SigningCert({.from = "2027-01-01_00:00:00"})});
    WriteManifest(root / "files.manifest", folder, {SigningCert()}, {},
                  vesk2::producer::ManifestMode::Files);

    // Root -> middle (rsa3) -> signer, the middle one without delegation.
    const SignedCert fromMiddle = SigningCert({.issuer = &Middle()});
    WriteManifest(root / "broken-delegation.manifest", folder,
                  {fromMiddle, MakeCert({.subject = Middle().Public()})});

    // Root -> 2 of (rsa3, rsa1) -> signer, with only rsa3 certifying it.
    WriteManifest(
        root / "threshold.manifest", folder,
        {fromMiddle,
         MakeCert({.subject = vesk2::producer::KOfN(2, {Middle().Public(), Root().Public()}),
                   .propagate = true})});

    // Revocation: the signing certificate and a middle one that require
    // the list (revoke updates), revoked by the stores made for them.
    const SignedCert revocable = SigningCert({.revocable = true});
    WriteManifest(root / "revocable.manifest", folder, {revocable});
    WriteStore(root / "global-revoked-signer", Root(), {revocable.cert});
    const SignedCert revocableMiddle =
        MakeCert({.subject = Middle().Public(), .propagate = true, .revocable = true});
    WriteManifest(root / "revocable-middle.manifest", folder, {fromMiddle, revocableMiddle});
    WriteStore(root / "global-revoked-middle", Root(), {revocableMiddle.cert});

    // A manifest carrying a list that was not yet valid when it was signed.
    {
        vesk2::producer::CrlSequenceSpec spec;
        spec.crl = vesk2::producer::MakeCrl({}, {});
        spec.tag = Tag("(revoke updates)");
        spec.validity = vesk2::producer::Validity{"2027-01-01_00:00:00", "2070-12-31_00:00:00"};
        WriteManifest(root / "late-list.manifest", folder, {revocable},
                      {vesk2::producer::MakeCrlSequence(spec, SignerOf(Root()))});
    }

    // Manifests that do not read.
    Write(root / "empty.manifest", "");
    Write(root / "garbage.manifest", "this is not a manifest\n");
    {
        // One byte over the reader's 32 MiB, as a sparse file.
        const fs::path big = root / "oversize.manifest";
        Write(big, "(");
        fs::resize_file(big, 32u * 1024 * 1024 + 1);
    }

    // A folder with an entry the manifest does not list, and one with a
    // changed file and a deleted one.
    fs::copy(folder, root / "folder-extra", fs::copy_options::recursive);
    // Inside a signed subfolder: the top folder of a manifest that signs
    // folders holds what it likes.
    Write(root / "folder-extra" / "app" / "extra.sh", "extra\n");
    fs::copy(folder, root / "folder-changed", fs::copy_options::recursive);
    Write(root / "folder-changed" / "app" / "run.sh", "echo changed\n");
    fs::remove(root / "folder-changed" / "docs" / "notes.txt");
#ifndef _WIN32
    // A listed file that is there and cannot be read, also by root: a FIFO
    // in its place (the reader opens regular files only). POSIX only.
    fs::copy(folder, root / "folder-unreadable", fs::copy_options::recursive);
    fs::remove(root / "folder-unreadable" / "app" / "run.sh");
    if (::mkfifo((root / "folder-unreadable" / "app" / "run.sh").c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed in folder-unreadable");
#endif

    // Certificate files and a revocation list for the exports without a
    // context.
    WriteCertFile(root / "certs" / "signer.cert", SigningCert());
    WriteCertFile(root / "certs" / "revocable.cert", revocable);
    Write(root / "certs" / "garbage.cert", "not a certificate\n");
    Write(root / "lists" / "updates.crl", vesk2::producer::FileEncoding(RevocationList({})));
    Write(root / "lists" / "garbage.crl", "not a list\n");
}

}  // namespace causes
