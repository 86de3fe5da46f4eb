// SPDX-License-Identifier: Apache-2.0
// Certificates and their subjects.
#include "producer/cert.h"

#include "producer/error.h"

namespace vesk2::producer {

// Builds certificates and the lists that go into them, each by starting a named list and appending
// to it in order. KOfN, NameSubject and RevocationField return plain expressions that a caller can
// put in a CertSpec, and MakeCert copies those into place. Dates and principals go in as given.
Sexp ValiditySexp(const Validity& validity) {
    Sexp valid = Named("valid");
    if (validity.notBefore) valid.items.push_back(Named("not-before", {Atom(*validity.notBefore)}));
    if (validity.notAfter) valid.items.push_back(Named("not-after", {Atom(*validity.notAfter)}));
    return valid;
}

Sexp MakeCert(const CertSpec& plan) {
    if (plan.tag && (!plan.tag->isList || plan.tag->items.empty())) {
        throw Error("a certificate tag must be a non-empty list");
    }
    if (plan.revocation) {
        // Repeats the bounds of RevocationField because a caller may set any expression here; an
        // atom, or a list not headed by an atom, has the name "" and is refused too.
        std::string_view name = NameOf(*plan.revocation);
        if (name.size() < 10 || name.size() > 19) {
            throw Error("a revocation field's name must have 10 to 19 bytes");
        }
    }
    Sexp cert = Named("cert");
    if (plan.version) cert.items.push_back(Named("version", {Atom("1")}));
    cert.items.push_back(Named("issuer", {plan.issuer}));
    cert.items.push_back(Named("subject", {plan.subject}));
    if (plan.propagate) cert.items.push_back(Named("propagate"));
    if (plan.tag) cert.items.push_back(*plan.tag);
    if (plan.validity) cert.items.push_back(ValiditySexp(*plan.validity));
    if (plan.comment) cert.items.push_back(Named("comment", {Atom(*plan.comment)}));
    if (plan.revocation) cert.items.push_back(*plan.revocation);
    return cert;
}

Sexp KOfN(unsigned k, std::vector<Sexp> keys) {
    // An empty key list fails as well, since a k of at least 1 exceeds its size of 0.
    if (k < 1 || k > keys.size() || keys.size() > 255) {
        throw Error("a k-of-n subject needs 1 <= k <= n <= 255");
    }
    // Both counts now fit one byte: 1 of 2 keys gives the bytes 01 and 02 ahead of the keys.
    Sexp subject =
        Named("k-of-n", {Atom(std::string(1, static_cast<char>(k)), Hint::Num),
                         Atom(std::string(1, static_cast<char>(keys.size())), Hint::Num)});
    for (Sexp& key : keys) subject.items.push_back(std::move(key));
    return subject;
}

Sexp NameSubject(const std::vector<std::string>& names, const std::optional<Sexp>& principal) {
    if (names.empty()) throw Error("a name subject needs at least one name");
    Sexp subject = Named("name");
    if (principal) subject.items.push_back(*principal);
    for (const std::string& name : names) subject.items.push_back(Atom(name));
    return subject;
}

Sexp RevocationField(const Sexp& crlTag, std::string_view name) {
    if (name.size() < 10 || name.size() > 19) {
        throw Error("a revocation field's name must have 10 to 19 bytes");
    }
    if (!crlTag.isList || crlTag.items.size() < 2) throw Error("a revocation tag needs an element");
    Sexp field = Named(name);
    // Skips the tag's own name; the size check above leaves at least one element to copy.
    field.items.insert(field.items.end(), crlTag.items.begin() + 1, crlTag.items.end());
    return field;
}

}  // namespace vesk2::producer
