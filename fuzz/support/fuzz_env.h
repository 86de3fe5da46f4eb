// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets and the seed maker share: a private sandbox in place
// of the user's home, the machine-wide folders and the registry, the kept
// test keys, and one fixed trust store.
//
// The trust store: the ACL trusts key "rsa1" for (tag (install)) with
// delegation and for (tag (revoke updates)); "rsa1" certifies "rsa2" for
// (tag (install)) with delegation, and "rsa2" certifies "rsa3". The stored
// revocation list of (revoke updates) is signed by "rsa1" and revokes
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "producer/producer.h"

namespace fuzzsupport {

namespace fs = std::filesystem;

// Made on first use: points HOME, XDG_*, VESK2_HOME, VESK2_GLOBAL,
// VESK2_REGISTRY_DIR and VESK2_COMMON_APPDATA at a fresh temporary folder,
// removed when the process exits normally.
const fs::path& Sandbox();
fs::path GlobalDir();
fs::path HomeDir();

const vesk2::producer::PrivateKey& Key(const std::string& name);

// Tags of the trust store.
vesk2::producer::Sexp InstallTag();
vesk2::producer::Sexp RevokeTag();

// The date `days` days from a fixed day in the middle of the validity of
// everything the store holds (2026-06-01), as 19 characters.
std::string Day(int days);

// The signed certificates rsa1 -> rsa2 and rsa2 -> rsa3.
vesk2::producer::SignedCert MiddleCert();
vesk2::producer::SignedCert LeafCert();

// A revocation-list sequence of (revoke updates) signed by rsa1, valid for
// [Day(from), Day(to)], listing the given items.
vesk2::producer::Sexp RevocationSequence(int from, int to,
                                         const std::vector<vesk2::producer::CrlItem>& certs = {},
                                         const std::vector<vesk2::producer::CrlItem>& keys = {});

// Writes (or rewrites) the ACL entries and the stored revocation list in
// the sandbox's global folder.
void WriteTrustStore();
// The stored revocation list's path.
fs::path StoredCrlPath();

// The folder "data" of the sandbox: top.txt, a/one.txt, a/two.txt,
// b/c/deep.txt (fixed contents).
fs::path SampleFolder();
// A manifest of a folder signed by rsa3 (rsa-1.5) with the chain
// rsa2 -> rsa3, rsa1 -> rsa2, time of signing Day(-1) and, when `withCrl`,
// a newer list of (revoke updates) (Day(-2) to Day(4000)).
vesk2::producer::ManifestSpec ManifestSpecOf(const fs::path& folder, bool withCrl);
std::string SignManifest(const vesk2::producer::ManifestSpec& plan);

void WriteBytes(const fs::path& path, std::string_view bytes);
std::string ReadBytes(const fs::path& path);

// Splits a fuzz input at the first occurrence of the separator into at most
// `count` pieces (the last piece takes the rest).
std::vector<std::string_view> Split(const std::uint8_t* data, std::size_t size,
                                    std::string_view separator, std::size_t count);

// The independent check of one signature over one object: the producer
// toolkit's own libcrypto code over the object's file encoding. The counts
// of a k-of-n subject are first rebuilt as the readers rebuild them (one
// byte, hint "num"), since that is the form a signature covers. False, with
// the reason in `why`, when the signature does not hold.
bool SignatureHolds(const vesk2::producer::Sexp& signature, vesk2::producer::Sexp object,
                    std::string* why = nullptr);

// Whether a principal is the key the ACL trusts, rsa1: the key itself or a
// hash of it.
bool IsTrustedKey(const vesk2::producer::Sexp& principal);

// The independent check of an object the library accepted (a certificate
// file, a revocation-list sequence), read by the producer toolkit: every
// certificate followed by a signature has that signature checked through
// the toolkit's own libcrypto code, there is at least one, and one of them
// was issued by rsa1 (as the key or a hash of it), the key the ACL trusts.
// A failure aborts naming `what`. A text the toolkit's stricter reader
// refuses is left alone.
void CheckChainIndependently(std::string_view bytes, const char* what);

}  // namespace fuzzsupport
