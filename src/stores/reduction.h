// SPDX-License-Identifier: Apache-2.0
// The question the stores and the manifest reader put to the trust engine:
// does this ACL, with these certificates, grant this principal the whole
// requested tag within this validity?
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::sexp {
class DExpression;
class SExpression;
}  // namespace vesk2::sexp

namespace vesk2::stores {

// Reduces the certificates against the ACL for `key` in a fresh engine
// context and checks that the first entry of the reduced ACL grants the
// whole requested tag. Ok when granted; VESK2_ERR_INVALID_PARAM when acl,
// certificates or key is missing; the memory result when memory runs out
// outside the engine (SPKI_ERR_NO_MEM inside it); VESK2_ERR_NOT_AUTHORIZED
// when no entry reaches the key; VESK2_ERR_NOT_GRANTED when the first entry
// grants less; SPKI_ERR_NO_POOL when the engine gets no pool; every other
// engine code in the engine's space, and the codes of ToCanonical and
// GetAclTag in theirs. `context` (may be null) gives the crypto handle;
// `tag` and `validity` may be null. Its log lines name it
// "KvVesk2::Verify::ReductA".
vesk2::platform::Result CheckAuthorization(Vesk2Context* context, const sexp::DExpression* acl,
                                           const sexp::DExpression* certificates,
                                           const sexp::DExpression* key,
                                           const sexp::DExpression* tag,
                                           const sexp::DExpression* validity);

// The tag the certificates grant `key` from the ACL within the validity,
// whatever was asked for, as the text after "tag" (empty for a grant
// without a tag list), in *text. Ok, VESK2_ERR_NOT_AUTHORIZED when no
// entry reaches the key, or CheckAuthorization's other results.
vesk2::platform::Result GrantedTag(Vesk2Context* context, const sexp::DExpression* acl,
                                   const sexp::DExpression* certificates,
                                   const sexp::DExpression* key, const sexp::DExpression* validity,
                                   std::string* text);

// True when `granted` holds the whole `requested` tag: equal by Equals, or
// the requested tag's intersection with the granted one is the requested
// tag. False without a granted tag, and false without a requested tag: an
// authorization is only ever shown for a tag that was named.
bool TagGranted(const sexp::DExpression* requested, const sexp::DExpression* granted);

// The one mapping of the trust engine's codes (engine/errors.h) to the
// library's result: SPKI_OK is ok, every other code keeps its value in the
// engine's space, so that callers see the values they always saw.
vesk2::platform::Result EngineResult(std::int32_t code);

}  // namespace vesk2::stores
