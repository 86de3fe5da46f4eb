// SPDX-License-Identifier: Apache-2.0
// Certificate files: (sequence CERT SIGNATURE (owner TEXT) ...), a chain in
// file order, each certificate followed by its signature and owner list.
#pragma once

#include <string>
#include <vector>

#include "producer/sexp.h"

namespace vesk2::producer {

struct SignedCert {
    Sexp cert;
    Sexp signature;
};

struct CertFileEntry {
    SignedCert signedCert;
    std::string owner;
};

Sexp MakeCertFile(const std::vector<CertFileEntry>& entries);

// The certificates and signatures of a chain held in a file: a certificate
// file (owner lists are dropped), or certificates each followed by its
// signature, one after another.
std::vector<SignedCert> ReadChain(std::string_view bytes);

}  // namespace vesk2::producer
