// SPDX-License-Identifier: Apache-2.0
// Certificates: (cert [(version 1)] (issuer P) (subject S) [(propagate)]
// [TAG] [(valid [(not-before T)] [(not-after T)])] [(comment C)]
// [REVOCATION]), elements in exactly this order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "producer/sexp.h"

namespace vesk2::producer {

struct Validity {
    std::optional<std::string> notBefore;  // 19-character dates
    std::optional<std::string> notAfter;
};

struct CertSpec {
    Sexp issuer;   // a principal: public key or hash, or a (name K N) issuer
    Sexp subject;  // a public key, hash, k-of-n or name subject
    bool version = true;
    bool propagate = false;
    std::optional<Sexp> tag;  // a list such as (tag (install))
    std::optional<Validity> validity;
    std::optional<std::string> comment;
    std::optional<Sexp> revocation;  // see RevocationField
};

Sexp MakeCert(const CertSpec& plan);

// (valid [(not-before T)] [(not-after T)]).
Sexp ValiditySexp(const Validity& validity);

// (k-of-n K N key...): K and N as one byte each with the hint "num", as
// the readers rebuild them (so that a signature over the written bytes
// verifies). Throws Error unless 1 <= k <= n <= 255.
Sexp KOfN(unsigned k, std::vector<Sexp> keys);

// An SDSI name subject: (name N1 N2 ...) relative to the issuer, or
// (name PRINCIPAL N1 N2 ...) when a principal is given.
Sexp NameSubject(const std::vector<std::string>& names,
                 const std::optional<Sexp>& principal = std::nullopt);

// The revocation field naming the revocation lists that cover a
// certificate: the list (revocation ELEMENTS...) whose elements after its
// name are those of the lists' tag after its name, so the tag
// (tag (revoke updates)) gives (revocation (revoke updates)). The name
// must be 10 to 19 bytes long (the field's text begins with "(1").
Sexp RevocationField(const Sexp& crlTag, std::string_view name = "revocation");

}  // namespace vesk2::producer
