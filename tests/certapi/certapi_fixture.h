// SPDX-License-Identifier: Apache-2.0
// Shared fixture of the certificate and revocation-list interface tests:
// fresh home and global directories per test, the pre-generated keys, and
// writers for ACL entries, certificate files and revocation-list sequences.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "producer/producer.h"
#include "support/temp_dir.h"

namespace certapitest {

namespace fs = std::filesystem;
using vesk2::producer::Sexp;

// The keys under tests/data/keys: the ACL trusts Root; Middle and Leaf are
// certified along a chain; Other is trusted by nobody.
const vesk2::producer::PrivateKey& RootKey();
const vesk2::producer::PrivateKey& MiddleKey();
const vesk2::producer::PrivateKey& LeafKey();
const vesk2::producer::PrivateKey& OtherKey();

// The 19-character date `days` days from now, and the same instant in
// seconds since 1970.
std::string Day(int days);
std::int64_t DaySeconds(int days);

// (tag ...) made from the plain text, as callers pass tags in.
Sexp Tag(const std::string& plain);

// One link of a chain: a certificate from issuer to subject key with the
// tag, signed by the issuer.
struct Link {
    Link(const vesk2::producer::PrivateKey& issuer, const vesk2::producer::PrivateKey& subject,
         std::string tag, bool propagate = false, std::string notBefore = {},
         std::string notAfter = {}, std::string owner = {})
        : issuer(&issuer),
          subject(&subject),
          tag(std::move(tag)),
          propagate(propagate),
          notBefore(std::move(notBefore)),
          notAfter(std::move(notAfter)),
          owner(std::move(owner)) {}

    const vesk2::producer::PrivateKey* issuer;
    const vesk2::producer::PrivateKey* subject;
    std::string tag;
    bool propagate;
    std::string notBefore;  // empty: no bound
    std::string notAfter;
    std::string owner;
    std::optional<Sexp> revocation;
};
vesk2::producer::CertFileEntry MakeEntry(const Link& link);

// A revocation-list sequence for the plain tag, valid from..to, signed by
// `signer`.
Sexp CrlSequence(const std::string& tag, const std::string& notBefore, const std::string& notAfter,
                 const vesk2::producer::PrivateKey& signer = RootKey());

class CertApiTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    fs::path Home() const { return dir_ / "home"; }
    fs::path Global() const { return dir_ / "global"; }
    fs::path HomeCerts() const { return Home() / "cert"; }
    fs::path CrlStore() const { return Global() / "cert"; }
    fs::path Folder(const std::string& name) const;

    // An entry of the global ACL trusting `key` with the plain tag.
    void Trust(const std::string& fileName, const vesk2::producer::PrivateKey& key,
               const std::string& tag, bool propagate = true);
    // Writes a certificate file; returns its path.
    fs::path WriteCertFile(const fs::path& path, const std::vector<Link>& chain);
    // Writes a sequence to `path`, or as the stored file of its tag.
    fs::path WriteSequence(const Sexp& sequence, const fs::path& path = {});

    vesk2test::TempDir dir_;
};

}  // namespace certapitest
