// SPDX-License-Identifier: Apache-2.0
// A trust store in temporary folders: the library's global and home
// directories pointed at them, and ACL entries written with the producer
// toolkit. For programs that link the library and the toolkit.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text.h"
#include "producer/producer.h"
#include "stores/store_directories.h"
#include "support/temp_dir.h"

namespace vesk2test {

// Makes the folders and points the library's global and home directories at
// them; the calling test fails when the library refuses either.
inline void UseStoreDirectories(const std::filesystem::path& global,
                                const std::filesystem::path& home) {
    std::filesystem::create_directories(global);
    std::filesystem::create_directories(home);
    ASSERT_EQ(vesk2::stores::SetGlobalDirectory(vesk2::platform::ToUtf16(global.string()).c_str()),
              0u);
    ASSERT_EQ(vesk2::stores::SetHomeDirectory(vesk2::platform::ToUtf16(home.string()).c_str()), 0u);
}

// Makes the next use resolve both directories from the environment again.
inline void ResetStoreDirectories() {
    vesk2::stores::SetGlobalDirectory(u"");
    vesk2::stores::SetHomeDirectory(u"");
}

// An ACL entry granting `key` the tag, with delegation when `propagate`.
inline vesk2::producer::AclEntrySpec TrustEntry(const vesk2::producer::PrivateKey& key,
                                                const vesk2::producer::Sexp& tag, bool propagate) {
    vesk2::producer::AclEntrySpec plan;
    plan.subject = key.Public();
    plan.tag = tag;
    plan.propagate = propagate;
    return plan;
}

// A revocation-list sequence of `crl` for the tag, valid from `notBefore`
// to `notAfter` (an empty text leaves the bound out), signed by `signer`.
inline vesk2::producer::Sexp SignedCrlSequence(const vesk2::producer::Sexp& tag,
                                               const std::string& notBefore,
                                               const std::string& notAfter,
                                               const vesk2::producer::Sexp& crl,
                                               const vesk2::producer::PrivateKey& signer) {
    vesk2::producer::CrlSequenceSpec plan;
    plan.crl = crl;
    plan.tag = tag;
    if (!notBefore.empty()) plan.validity.notBefore = notBefore;
    if (!notAfter.empty()) plan.validity.notAfter = notAfter;
    return vesk2::producer::MakeCrlSequence(plan, vesk2::producer::Signer(signer));
}

// Where the store keeps a sequence in `certFolder`: the file named after the
// tag of the sequence's certificate, (sequence CRL CERT SIGNATURE).
inline std::filesystem::path StoredSequencePath(const std::filesystem::path& certFolder,
                                                const vesk2::producer::Sexp& sequence) {
    return certFolder /
           vesk2::producer::CrlFileName(*vesk2::producer::FindNamed(sequence.items.at(2), "tag"));
}

// Writes the entry's file encoding to `file`, making its folder.
inline void WriteAclEntry(const std::filesystem::path& file,
                          const vesk2::producer::AclEntrySpec& plan) {
    WriteFile(file, vesk2::producer::FileEncoding(vesk2::producer::MakeAclEntry(plan)));
}

}  // namespace vesk2test
