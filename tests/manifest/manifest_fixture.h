// SPDX-License-Identifier: Apache-2.0
// Signed manifests of a sample folder, made with the producer toolkit, and a
// trust store that authorizes their signer for (install).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "manifest/manifest_context.h"
#include "producer/producer.h"
#include "support/temp_dir.h"

namespace manifesttest {

namespace fs = std::filesystem;
using vesk2::producer::Sexp;

// Pre-generated keys: the ACL trusts Root; Root certifies Signer; nobody
// trusts Other.
const vesk2::producer::PrivateKey& Root();
const vesk2::producer::PrivateKey& Signer();
const vesk2::producer::PrivateKey& Other();

constexpr const char* kTimeOfSigning = "2026-01-01_00:00:00";

// Lowercase hexadecimal SHA-256 of some bytes.
std::string HexSha256(const std::string& bytes);

class ManifestTest : public testing::Test {
  protected:
    // Fresh global and home directories holding root.acl (Root may grant
    // (install) onwards), and the sample folder: top.txt, a/one.txt,
    // a/two.txt, b/c/deep.txt.
    void SetUp() override;
    void TearDown() override;

    fs::path Global() const { return dir_ / "global"; }
    fs::path Folder() const { return dir_ / "folder"; }
    fs::path ManifestPath() const { return dir_ / "folder.manifest"; }
    std::string FolderText() const { return Folder().string(); }

    void WriteFile(const std::string& relative, const std::string& bytes);

    // Root's certificate for `subject` (Signer's key by default), valid from
    // 2025 to 2070, with its signature.
    vesk2::producer::SignedCert SigningCert(const Sexp& tag, const Sexp* subject = nullptr,
                                            const vesk2::producer::PrivateKey* issuer = nullptr);
    // The plan of a manifest of the folder, signed for (install).
    vesk2::producer::ManifestSpec Plan(
        vesk2::producer::ManifestMode mode = vesk2::producer::ManifestMode::Folders);
    // Signs a plan with Signer's key (rsa-1.5, sha256).
    static Sexp Sign(const vesk2::producer::ManifestSpec& plan);
    // Writes the manifest (file encoding, or the bytes given) and returns
    // the bytes.
    std::string Write(const Sexp& manifest, const fs::path& path = {});
    std::string WriteBytes(const std::string& bytes, const fs::path& path = {});

    // A context made by the export for the folder and ManifestPath().
    Vesk2ManifestContext* Context(const char* tag = "(install)");

    vesk2test::TempDir dir_;
    Vesk2ManifestContext* context_ = nullptr;
};

}  // namespace manifesttest
