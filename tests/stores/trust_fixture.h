// SPDX-License-Identifier: Apache-2.0
// Shared fixture of the trust-material tests: a fresh global and home
// directory per test, keys made once per program, and the producer's
// expressions turned into the library's objects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "producer/producer.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "support/temp_dir.h"

namespace vesk2::spki {
class Cert;
}

namespace vesk2::stores {
class CrlSequence;
}

namespace storetest {

namespace fs = std::filesystem;
using vesk2::producer::Sexp;
using vesk2::sexp::Ref;

// Key pairs of the test data, loaded once per test program. The ACL trusts
// Root; Other (a DSA key) is trusted by nobody.
const vesk2::producer::PrivateKey& RootKey();
const vesk2::producer::PrivateKey& MiddleKey();
const vesk2::producer::PrivateKey& LeafKey();
const vesk2::producer::PrivateKey& OtherKey();

// The date `days` days from now (negative: in the past), as the 19
// characters the signed objects carry.
std::string Day(int days);

// The plain tag text "(revoke updates)" as (tag (revoke updates)).
Sexp Tag(std::string_view plain);

// A revocation-list sequence for `tag`, valid from `notBefore` to `notAfter`
// (an empty text leaves the bound out), signed by `signer`.
Sexp Sequence(const Sexp& tag, const std::string& notBefore, const std::string& notAfter,
              const Sexp& crl = vesk2::producer::MakeCrl({}, {}),
              const vesk2::producer::PrivateKey& signer = RootKey());

// A certificate from `issuer` to `subject` with the tag and options given.
Sexp CertOf(const vesk2::producer::PrivateKey& issuer, const Sexp& subject, const Sexp& tag,
            bool propagate = false);

// The library's objects read from the file encoding of an expression; the
// test fails when the reader does.
Ref<vesk2::sexp::SExpression> ToList(const Sexp& expression);
Ref<vesk2::stores::CrlSequence> ToSequence(const Sexp& sequence);
Ref<vesk2::spki::Cert> ToCert(const Sexp& cert);

class StoreTest : public testing::Test {
  protected:
    // Points the global and home directories at fresh folders.
    void SetUp() override;
    // Makes the next use resolve the directories from the environment again.
    void TearDown() override;

    fs::path Global() const { return dir_ / "global"; }
    fs::path Home() const { return dir_ / "home"; }
    fs::path AclFolder() const { return Global() / "acl"; }
    fs::path CertFolder() const { return Global() / "cert"; }
    fs::path Folder(const std::string& name) const { return dir_ / name; }

    // Writes an entry file into the global ACL folder (or `folder`).
    void WriteAcl(const std::string& fileName, const vesk2::producer::AclEntrySpec& plan,
                  const fs::path& folder = {});
    // An entry trusting `key` with `tag`.
    void TrustKey(const std::string& fileName, const vesk2::producer::PrivateKey& key,
                  const Sexp& tag, bool propagate = false);
    // Writes a sequence as the stored file of its tag; returns the path.
    fs::path StoreSequence(const Sexp& sequence);
    fs::path StoredPath(const Sexp& tag) const;

    // The ACL root of the present store; the test fails when none imports.
    Ref<vesk2::sexp::SExpression> ImportAcl();

    vesk2test::TempDir dir_;
};

}  // namespace storetest
