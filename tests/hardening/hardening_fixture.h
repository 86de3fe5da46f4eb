// SPDX-License-Identifier: Apache-2.0
// Shared fixture of the hardening tests: a fresh global and home directory
// per test, the kept test keys, a small trust store made with the producer
// toolkit, and the sweep that fails every allocation of an operation in turn.
//
// The trust store: the ACL trusts "rsa1" for (tag (install)) with
// delegation and for (tag (revoke updates)); "rsa1" certifies "rsa2" for
// (tag (install)) with delegation and a revocation field naming
// (revoke updates), "rsa2" certifies "rsa3". The stored list of
// (revoke updates) is signed by "rsa1" and revokes nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "crypto/tessl.h"
#include "producer/producer.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace hardeningtest {

namespace fs = std::filesystem;
using vesk2::producer::Sexp;
using vesk2::sexp::Ref;

const vesk2::producer::PrivateKey& Key(const std::string& name);

// The date `days` days from now, as 19 characters.
std::string Day(int days);

Sexp InstallTag();
Sexp RevokeTag();

// The signed certificates of the chain, first the one "rsa1" issues.
std::vector<vesk2::producer::SignedCert> Chain();

// A list of (revoke updates) signed by "rsa1", valid from Day(from) to
// Day(to).
Sexp RevocationSequence(int from, int to, const std::vector<vesk2::producer::CrlItem>& certs = {},
                        const std::vector<vesk2::producer::CrlItem>& keys = {});

// The manifest of a folder made by MakeBody, signed by "rsa3" (rsa-1.5)
// with the chain "rsa2" -> "rsa3", "rsa1" -> "rsa2" and, when `withCrl`,
// a newer list of (revoke updates) than the stored one (valid from
// Day(-2) to Day(4000)). Time of signing Day(-1).
vesk2::producer::ManifestSpec ManifestSpecOf(const fs::path& folder, bool withCrl = true);
std::string SignManifest(const vesk2::producer::ManifestSpec& plan);
Sexp NewerSequence();

// CreateManifestContextA, VerifyManifest (no period) and
// DeleteManifestContext: the first failing code, else the verification's.
// With `threads`, SetVerifyThreads first. Allocates nothing itself (for the
// out-of-memory sweeps).
std::int64_t VerifyFolder(const std::string& folder, const std::string& manifest,
                          const char* tag = "(install)", std::uint32_t threads = 0);

// The library's list read from the file encoding of an expression (null
// when the reader refuses it).
Ref<vesk2::sexp::SExpression> ToList(const Sexp& expression);
Ref<vesk2::sexp::SExpression> ToList(const std::string& fileEncoding);

class HardeningTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    fs::path Global() const { return dir_ / "global"; }
    fs::path Home() const { return dir_ / "home"; }
    fs::path StoredCrl() const;
    fs::path Folder(const std::string& name) const { return dir_ / name; }

    // Writes the ACL entries and the stored revocation list.
    void WriteTrustStore();
    // The folder "data": top.txt, a/one.txt, a/two.txt, b/c/deep.txt.
    fs::path WriteSampleFolder();
    void WriteFileIn(const fs::path& folder, const std::string& relative, const std::string& bytes);

    vesk2test::TempDir dir_;
};

// Runs `operation` once without failures for its result, then with the
// nth allocation failing for every n until a run needs no failure. Each
// failing run must give one of `memoryCodes` or the result without
// failure (the crypto module's own memory code 1007 passes through where it
// allocates in the same process). `prepare` runs before every run, `check` after every run with
// its code.
struct SweepSpec {
    const char* name;
    std::function<std::int64_t()> operation;
    std::initializer_list<std::int64_t> memoryCodes = {VESK2_ERR_MEM_ALLOC, TESSL_ERR_NO_MEMORY};
    std::function<void()> prepare = [] {};
    std::function<void(std::int64_t code)> check = [](std::int64_t) {};
};
// The number of runs with a failure.
std::int64_t Sweep(const SweepSpec& plan);

}  // namespace hardeningtest
