// SPDX-License-Identifier: Apache-2.0
// Manifests of a folder:
// (manifest (version 1 MINOR) (type plain)
//   (signature-block (time-of-signing T) OBJECT-CERT SIG SIGNING-CERT SIG ...)
//   (crl SEQUENCE...)
//   (body (random-token TTTT) ENTRY...))
// with entries (file NAME SIZE SHA256) and (dir NAME 0 ENTRY...). MINOR 1,
// the default, declares that SIZE is the file's size in bytes (a verifier
// then finds a file of another size invalid without reading it); with any
// other MINOR the atom is left uninterpreted. The object certificate's
// subject is the hash of the version, type and time-of-signing lists and
// the body, each in its file encoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "producer/cert.h"
#include "producer/certfile.h"
#include "producer/hash.h"
#include "producer/signature.h"

namespace vesk2::producer {

enum class ManifestMode {
    Folders,  // the top of the body lists the subfolders (signs folders)
    Files,    // the top of the body lists only the top folder's files
};

struct BodyOptions {
    ManifestMode mode = ManifestMode::Folders;
    // Top-level names to include; every eligible entry when empty.
    std::vector<std::string> only;
    // Folder mode: list the top folder's files as well.
    bool topFiles = false;
    // The 4-byte random token; made at random when empty.
    std::optional<std::string> token;
    // Symbolic links are signed as what they name (the verifier opens them
    // so); false leaves them out with a warning. Links that name nothing,
    // sockets, FIFOs and devices are always left out with a warning.
    bool followLinks = true;
    // Files hashed at once; 0 is one per core. The body is the same for any
    // number.
    unsigned threads = 1;
    // Each top-level entry held as its encoding (Sexp::verbatim) rather than
    // as a tree of expressions: the same bytes in a fraction of the memory,
    // for bodies of many entries that are written rather than inspected.
    bool compact = false;
    // The most bytes the body may take (0: no bound). The listing counts
    // the entries as it goes, each file with a size of one digit, and calls
    // overBound, which is to throw, as soon as they need more: a tree far
    // too large is refused before a file is hashed.
    std::uint64_t sizeBound = 0;
    std::function<void(std::uint64_t entries, std::uint64_t leastBytes)> overBound;
};

// Entries of a body, for crafted bodies.
Sexp FileEntry(std::string_view name, std::string_view second, std::string_view digest);
Sexp DirEntry(std::string_view name, std::string_view second, std::vector<Sexp> entries);
Sexp BodySexp(std::string_view token, std::vector<Sexp> entries);

// The body of a folder on disk, entries sorted by name. Regular files and
// folders are listed; anything else (links, devices) is left out and named
// in warnings when given.
Sexp MakeBody(const std::filesystem::path& folder, const BodyOptions& options,
              std::vector<std::string>* warnings = nullptr);

struct ManifestSpec {
    Sexp body;
    std::string timeOfSigning;  // 19-character date
    // "1" declares the file entries' second atoms to be sizes.
    std::string versionMinor = "1";
    HashAlg contentHash = HashAlg::Sha256;
    // The signing certificate (certifying the signer's key) first, then the
    // rest of the chain towards the ACL.
    std::vector<SignedCert> chain;
    std::vector<Sexp> crls;  // revocation-list sequences to embed
    // The object certificate's optional elements.
    std::optional<Sexp> tag;
    std::optional<Validity> validity;
    std::optional<std::string> comment;
    // Refuse an empty chain, or one whose first certificate does not certify
    // the signer; cleared, anything goes (for fixtures the reader refuses).
    bool checkChain = true;
};

// The hash that the object certificate's subject carries.
Sexp ContentHash(const Sexp& version, const Sexp& type, const Sexp& timeOfSigning, const Sexp& body,
                 HashAlg alg);

// The whole manifest; write it with FileEncoding.
Sexp MakeManifest(const ManifestSpec& plan, const Signer& signer);
// The same, taking the plan's body over rather than copying it (for large
// bodies); the plan's body is left empty.
Sexp MakeManifest(ManifestSpec&& plan, const Signer& signer);

}  // namespace vesk2::producer
