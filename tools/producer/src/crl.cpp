// SPDX-License-Identifier: Apache-2.0
// Revocation lists and their sequences.
#include "producer/crl.h"

#include "producer/error.h"

namespace vesk2::producer {
namespace {

Sexp ItemList(const char* name, const std::vector<CrlItem>& items) {
    Sexp list = Named(name);
    for (const CrlItem& item : items) {
        list.items.push_back(Named("item", {item.hash, Atom(item.time)}));
    }
    return list;
}

}  // namespace

Sexp MakeCrl(const std::vector<CrlItem>& certificates, const std::vector<CrlItem>& keys) {
    return Named("crl", {Named("version", {Atom("1")}), ItemList("list1", certificates),
                         ItemList("list2", keys)});
}

CrlItem RevokeCertificate(const Sexp& cert, const std::string& time, HashAlg alg) {
    return {HashOf(cert, alg), time};
}

CrlItem RevokeKey(const Sexp& subject, const std::string& time, HashAlg alg) {
    return {HashOf(subject, alg), time};
}

Sexp MakeCrlSequence(const CrlSequenceSpec& plan, const Signer& authority) {
    if (NameOf(plan.crl) != "crl") throw Error("not a (crl ...) list");
    CertSpec cert;
    cert.issuer = authority.Public();
    cert.subject = HashOf(plan.crl, plan.contentHash);
    cert.tag = plan.tag;
    cert.validity = plan.validity;
    cert.comment = plan.comment;
    Sexp made = MakeCert(cert);
    Sexp signature = authority.Sign(made);
    return Named("sequence", {plan.crl, std::move(made), std::move(signature)});
}

std::string CrlFileName(const Sexp& tag) {
    return TagText(tag) + ".crl";
}

}  // namespace vesk2::producer
