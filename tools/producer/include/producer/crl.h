// SPDX-License-Identifier: Apache-2.0
// Revocation lists, (crl (version 1) (list1 ITEM...) (list2 ITEM...)) with
// items (item (hash ALG D) TIME), and their sequences
// (sequence CRL CERT SIGNATURE) in which the certificate's subject is the
// hash of the list.
#pragma once

#include <string>
#include <vector>

#include "producer/cert.h"
#include "producer/hash.h"
#include "producer/signature.h"

namespace vesk2::producer {

struct CrlItem {
    Sexp hash;         // (hash ALG D)
    std::string time;  // when the revocation takes effect, 19-character date
};

// list1 names revoked certificates, list2 revoked keys.
Sexp MakeCrl(const std::vector<CrlItem>& certificates, const std::vector<CrlItem>& keys);

// An item revoking a certificate: the hash of its file encoding.
CrlItem RevokeCertificate(const Sexp& cert, const std::string& time, HashAlg alg = HashAlg::Sha256);
// An item revoking a key (any subject): the hash of its file encoding.
CrlItem RevokeKey(const Sexp& subject, const std::string& time, HashAlg alg = HashAlg::Sha256);

struct CrlSequenceSpec {
    Sexp crl;
    Sexp tag;                               // the revocation tag, such as (tag (revoke updates))
    Validity validity;                      // both dates are expected by the readers
    HashAlg contentHash = HashAlg::Sha256;  // the covering certificate's subject
    std::optional<std::string> comment;
};

// Makes and signs the covering certificate.
Sexp MakeCrlSequence(const CrlSequenceSpec& plan, const Signer& authority);

// The store file name of a sequence with this tag: the tag text and ".crl",
// so (tag (revoke updates)) gives "(revoke updates).crl"; on Windows with
// the characters it forbids in file names escaped as the library's store
// does ("(revoke a:b).crl" is "(revoke a%3Ab).crl").
std::string CrlFileName(const Sexp& tag);

}  // namespace vesk2::producer
