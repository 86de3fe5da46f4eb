// SPDX-License-Identifier: Apache-2.0
#include "fuzz_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/isolated_env.h"

namespace fuzzsupport {
namespace {

// Owns the temporary root: construction makes the folder, destruction deletes it along with the
// shared-memory objects that carry its name. Errors go into error codes, because an exception
// leaving a destructor would terminate the process.
struct SandboxHolder {
    fs::path root;
    SandboxHolder() : root(vesk2test::MakeIsolatedRoot("vesk2-fuzz")) {}
    ~SandboxHolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
        // Named mutexes (the store's, the log's) are shared-memory objects
        // named after paths inside the sandbox; they would outlive it.
        const std::string key = root.filename().string();
        // A successful open resets ec, so a failed remove_all above does not stop this scan; where
        // /dev/shm cannot be opened, ec is set and the loop body does not run.
        fs::directory_iterator it("/dev/shm", ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().find(key) != std::string::npos) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);
            }
        }
    }
};

vesk2::producer::SignedCert Certify(const std::string& issuer, const std::string& subject) {
    vesk2::producer::CertSpec plan;
    plan.issuer = Key(issuer).Public();
    plan.subject = Key(subject).Public();
    plan.propagate = true;
    plan.tag = InstallTag();
    plan.validity = vesk2::producer::Validity{Day(-3650), Day(3650)};
    vesk2::producer::Sexp cert = vesk2::producer::MakeCert(plan);
    return {cert, vesk2::producer::Signer(Key(issuer)).Sign(cert)};
}

}  // namespace

const fs::path& Sandbox() {
    static SandboxHolder* holder = new SandboxHolder();
    // The initializer runs once, however often Sandbox is called, so the holder is deleted once.
    // std::abort runs no exit handlers, so a finding leaves the sandbox on disk.
    static const bool registered = [] {
        std::atexit([] { delete holder; });
        return true;
    }();
    (void)registered;
    return holder->root;
}

fs::path GlobalDir() {
    return Sandbox() / "global";
}
fs::path HomeDir() {
    return Sandbox() / "home";
}

// A key file is loaded on the first request for its name and kept. std::map does not move its
// elements on insertion and this map is never freed, so a returned reference stays valid for the
// rest of the process.
const vesk2::producer::PrivateKey& Key(const std::string& name) {
    static auto* keys = new std::map<std::string, vesk2::producer::PrivateKey>();
    auto it = keys->find(name);
    if (it == keys->end()) {
        it = keys->emplace(name, vesk2::producer::PrivateKey::Load(fs::path(VESK2_FUZZ_KEYS) /
                                                                   (name + ".pem")))
                 .first;
    }
    return it->second;
}

vesk2::producer::Sexp InstallTag() {
    return vesk2::producer::ParsePlain("(install)");
}
vesk2::producer::Sexp RevokeTag() {
    return vesk2::producer::ParsePlain("(revoke updates)");
}

// The cast widens before the multiplication, since a 32-bit product would overflow beyond 24855
// days. Day(-1) gives 1780272000 - 86400 = 1780185600, which is 2026-05-31 00:00:00 UTC.
std::string Day(int days) {
    // 2026-06-01 00:00:00 UTC.
    std::int64_t when = 1780272000 + static_cast<std::int64_t>(days) * 86400;
    return vesk2::producer::FormatTime(when);
}

vesk2::producer::SignedCert MiddleCert() {
    return Certify("rsa1", "rsa2");
}
vesk2::producer::SignedCert LeafCert() {
    return Certify("rsa2", "rsa3");
}

vesk2::producer::Sexp RevocationSequence(int from, int to,
                                         const std::vector<vesk2::producer::CrlItem>& certs,
                                         const std::vector<vesk2::producer::CrlItem>& keys) {
    vesk2::producer::CrlSequenceSpec plan;
    plan.crl = vesk2::producer::MakeCrl(certs, keys);
    plan.tag = RevokeTag();
    plan.validity = vesk2::producer::Validity{Day(from), Day(to)};
    return vesk2::producer::MakeCrlSequence(plan, vesk2::producer::Signer(Key("rsa1")));
}

fs::path StoredCrlPath() {
    return GlobalDir() / "cert" / vesk2::producer::CrlFileName(RevokeTag());
}

// Can be called again to undo changes to the three files it writes: existing folders are accepted
// and the files are truncated and rewritten. Other files in those folders stay.
void WriteTrustStore() {
    fs::create_directories(GlobalDir() / "acl");
    fs::create_directories(GlobalDir() / "cert");
    vesk2::producer::AclEntrySpec install;
    install.subject = Key("rsa1").Public();
    // The chain depends on this: rsa1 has to pass the install right on to rsa2, which passes it to
    // rsa3.
    install.propagate = true;
    install.tag = InstallTag();
    WriteBytes(GlobalDir() / "acl" / "install.acl",
               vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(install)));
    vesk2::producer::AclEntrySpec revoke;
    revoke.subject = Key("rsa1").Public();
    revoke.tag = RevokeTag();
    WriteBytes(GlobalDir() / "acl" / "revoke.acl",
               vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(revoke)));
    // Signed once and kept, so a target that restores the store before each input pays only for
    // the file write and gets the same bytes back.
    static const std::string stored =
        vesk2::producer::FileEncoding(RevocationSequence(-3650, 3650));
    WriteBytes(StoredCrlPath(), stored);
}

fs::path SampleFolder() {
    fs::path folder = Sandbox() / "data";
    for (const auto& [name, bytes] : {std::pair<const char*, const char*>{"top.txt", "top"},
                                      {"a/one.txt", "1"},
                                      {"a/two.txt", "2"},
                                      {"b/c/deep.txt", "deep"}}) {
        fs::create_directories((folder / name).parent_path());
        WriteBytes(folder / name, bytes);
    }
    return folder;
}

vesk2::producer::ManifestSpec ManifestSpecOf(const fs::path& folder, bool withCrl) {
    vesk2::producer::ManifestSpec plan;
    vesk2::producer::BodyOptions options;
    options.token = "tokn";
    plan.body = vesk2::producer::MakeBody(folder, options);
    plan.timeOfSigning = Day(-1);
    plan.chain = {LeafCert(), MiddleCert()};
    // Starts at Day(-2), later than the stored list's Day(-3650), which makes it the newer one,
    // and still early enough to cover the signing time Day(-1).
    if (withCrl) plan.crls = {RevocationSequence(-2, 4000)};
    plan.tag = InstallTag();
    return plan;
}

std::string SignManifest(const vesk2::producer::ManifestSpec& plan) {
    vesk2::producer::Signer signer(Key("rsa3"), vesk2::producer::SigAlg::Rsa15,
                                   vesk2::producer::HashAlg::Sha256);
    return vesk2::producer::FileEncoding(vesk2::producer::MakeManifest(plan, signer));
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, not an exception, the same as an empty file.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pieces are views into data and are valid only as long as it is. With separator "|" and count
// 2, "a|b|c" gives "a" and "b|c". There is always at least one piece, even for empty input or a
// count of 0.
std::vector<std::string_view> Split(const std::uint8_t* data, std::size_t size,
                                    std::string_view separator, std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < count) {
        std::size_t at = rest.find(separator);
        if (at == std::string_view::npos) break;
        pieces.push_back(rest.substr(0, at));
        rest = rest.substr(at + separator.size());
    }
    pieces.push_back(rest);
    return pieces;
}

namespace {

[[noreturn]] void Finding(const char* what, const char* fault) {
    std::fprintf(stderr, "FINDING: %s %s\n", what, fault);
    std::abort();
}

void Require(bool holds, const char* what, const char* fault) {
    if (!holds) Finding(what, fault);
}

// The readers rebuild the counts of a k-of-n subject as one-byte atoms with
// the hint "num", whatever the input carried, and that is what a signature
// covers; the independent check reads the bytes as they stand, so it gets
// the same rule.
void NormalizeThresholds(vesk2::producer::Sexp& e) {
    if (!e.isList) return;
    if (vesk2::producer::NameOf(e) == "k-of-n") {
        // Item 0 is the name, so the counts are items 1 and 2, and the size test covers a shorter
        // list. A count "23" becomes "2" with the hint num, while an empty atom or a list stays as
        // it is.
        for (std::size_t i = 1; i < 3 && i < e.items.size(); ++i) {
            vesk2::producer::Sexp& count = e.items[i];
            if (!count.isList && !count.bytes.empty())
                count = vesk2::producer::Atom(count.bytes.substr(0, 1), vesk2::producer::Hint::Num);
        }
    }
    for (vesk2::producer::Sexp& item : e.items) NormalizeThresholds(item);
}

// The issuer is the trusted key itself or a hash of it.
bool IssuedByTrusted(const vesk2::producer::Sexp& cert) {
    const vesk2::producer::Sexp* issuer = vesk2::producer::FindNamed(cert, "issuer");
    return issuer && issuer->items.size() == 2 && IsTrustedKey(issuer->items[1]);
}

}  // namespace

// The object is taken by value, so the rebuilding changes a copy and the caller's expression keeps
// its bytes.
bool SignatureHolds(const vesk2::producer::Sexp& signature, vesk2::producer::Sexp object,
                    std::string* why) {
    NormalizeThresholds(object);
    return vesk2::producer::CheckSignature(signature, object, why);
}

bool IsTrustedKey(const vesk2::producer::Sexp& principal) {
    const vesk2::producer::Sexp trusted = Key("rsa1").Public();
    if (principal == trusted) return true;
    // A hash principal has three items: the word hash, the algorithm and the digest. The trusted
    // key is hashed with the algorithm the principal itself names, and the two digests are
    // compared.
    if (vesk2::producer::NameOf(principal) != "hash" || principal.items.size() != 3) return false;
    try {
        const auto alg = vesk2::producer::ParseHashAlg(principal.items[1].bytes);
        return vesk2::producer::HashOf(trusted, alg).items[2].bytes == principal.items[2].bytes;
    } catch (const vesk2::producer::Error&) {
        return false;
    }
}

void CheckChainIndependently(std::string_view bytes, const char* what) {
    vesk2::producer::Sexp file;
    try {
        file = vesk2::producer::ReadOne(bytes);
    } catch (const vesk2::producer::Error&) {
        return;  // the producer's stricter reader refuses the form
    }
    bool rooted = false;
    int signedCerts = 0;
    // Stopping one short keeps items[i + 1] in range, and writing it as i + 1 avoids a wrap on an
    // empty list. In (sequence cert signature cert signature) the pairs are found at 1 and 3; a
    // certificate with no signature right after it is passed over and not counted.
    for (std::size_t i = 0; i + 1 < file.items.size(); ++i) {
        const vesk2::producer::Sexp& cert = file.items[i];
        if (vesk2::producer::NameOf(cert) != "cert") continue;
        const vesk2::producer::Sexp& signature = file.items[i + 1];
        if (vesk2::producer::NameOf(signature) != "signature") continue;
        ++signedCerts;
        Require(SignatureHolds(signature, cert), what, "holds a signature libcrypto refuses");
        // Reached only when the signature held, since Require aborts otherwise, so an issuer name
        // alone cannot make the chain rooted.
        rooted = rooted || IssuedByTrusted(cert);
    }
    Require(signedCerts > 0, what, "holds no signed certificate");
    Require(rooted, what, "holds no certificate the trusted key rsa1 issued");
}

}  // namespace fuzzsupport
