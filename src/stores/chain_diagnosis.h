// SPDX-License-Identifier: Apache-2.0
// Why the trust engine refused a chain, told in the failure account: the
// engine answers only "no entry reaches the key", so the chain is looked at
// again, certificate by certificate, in the order a reader would: a
// certificate outside the time checked, a k-of-n subject short of its
// threshold, a certificate in the middle that may not delegate, a root no
// ACL entry trusts, and last a tag the chain does not grant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vesk2.h"

namespace vesk2::sexp {
class DExpression;
class SExpression;
}  // namespace vesk2::sexp

namespace vesk2::spki {
class Cert;
class Principal;
}  // namespace vesk2::spki

namespace vesk2::stores {

// A certificate of the chain and its position (docs/failures.md): 1 for
// the first of the chain, which the reduction takes as delegating.
struct ChainLink {
    const spki::Cert* cert;
    std::int32_t position;
};

// The question the reduction was asked, for asking it again.
struct ChainQuestion {
    Vesk2Context* context = nullptr;
    const sexp::SExpression* acl = nullptr;
    const sexp::DExpression* certificates = nullptr;
    const sexp::DExpression* key = nullptr;
    const sexp::DExpression* tag = nullptr;
    const sexp::DExpression* validity = nullptr;
    // The instant (equal) or period (0: open) checked.
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// Notes the cause of a refusal (VESK2_ERR_NOT_AUTHORIZED or
// VESK2_ERR_NOT_GRANTED) into the current account; nothing without one.
// Never fails: what it cannot find out it leaves unsaid.
void ExplainRefusal(const ChainQuestion& question, const std::vector<ChainLink>& chain);

// "sha256:<hex>" of a principal's encoding with its display hints (as
// `vesk2-sign hash` gives it); a hash principal gives its own value. Empty
// when it cannot be made.
std::string PrincipalHash(const sexp::DExpression* principal, Vesk2Context* context);

// The position, key hashes and validity of a certificate, into the account.
void NoteCertificate(const ChainLink& link);

// A certificate removed from the chain for its revocation status (revoked,
// or its list not found), into the account when nothing was noted yet.
void NoteRevocation(const ChainLink& link, std::uint32_t status);

// The printable text of an expression; empty when it cannot be made.
std::string ExpressionText(const sexp::DExpression* expression);

// The ACL folder of the global store, as the import reads it.
std::u16string AclFolderText();

}  // namespace vesk2::stores
