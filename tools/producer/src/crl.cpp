// SPDX-License-Identifier: Apache-2.0
// Revocation lists and their sequences.
#include "producer/crl.h"

#include <string_view>

#include "producer/error.h"

namespace vesk2::producer {
namespace {

// Builds revocation lists and the signed sequences that carry them. A list is a (crl ...)
// expression whose entries pair a hash with a time; MakeCrl files certificate entries and key
// entries under two separate names. MakeCrlSequence has an authority sign a certificate whose
// subject is the list's hash, so the signature covers the list through that hash. CrlFileName
// derives a file name from a tag.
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

// The list goes into the sequence unchanged, because the certificate's subject is the hash of
// exactly this expression.
Sexp MakeCrlSequence(const CrlSequenceSpec& plan, const Signer& authority) {
    if (NameOf(plan.crl) != "crl") throw Error("not a (crl ...) list");
    CertSpec cert;
    cert.issuer = authority.Public();
    cert.subject = HashOf(plan.crl, plan.contentHash);
    cert.tag = plan.tag;
    cert.validity = plan.validity;
    cert.comment = plan.comment;
    Sexp made = MakeCert(cert);
    // Signing has to come before the return statement, which moves the certificate away.
    Sexp signature = authority.Sign(made);
    return Named("sequence", {plan.crl, std::move(made), std::move(signature)});
}

// On Windows the characters it forbids in file names are escaped as the
// library's store escapes them: `<>:"|?*` and control characters as '%' and
// two uppercase hex digits, and a '%' before two hex digits as "%25".
std::string CrlFileName(const Sexp& tag) {
    std::string text = TagText(tag);
#if defined(_WIN32)
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Escaping such a '%' keeps names apart: "a:b" becomes "a%3Ab", while a literal "a%3Ab"
        // becomes "a%253Ab". A '%' without two hex digits after it stays as it is.
        const bool percent =
            c == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2]);
        if (c < 0x20 || std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos ||
            percent) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else {
            escaped += char(c);
        }
    }
    text = std::move(escaped);
#endif
    return text + ".crl";
}

}  // namespace vesk2::producer
