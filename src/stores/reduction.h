// The question the stores and the manifest reader put to the trust engine:
// does this ACL, with these certificates, grant this principal the whole
// requested tag within this validity?
#pragma once

#include <cstdint>

#include "vesk2.h"

namespace KvVesk2 {

class DExpression;
class SExpression;

// Reduces the certificates against the ACL for `key` in a fresh engine
// context and checks that the first entry of the reduced ACL grants the
// whole requested tag. 0 granted; 2 when acl, certificates or key is
// missing; 3 for memory; 31 when no entry reaches the key; 67 when the
// first entry grants less; 16386 when the engine gets no pool; other codes
// (negative engine codes, GetAclTag's) pass through. `context` (may be null)
// gives the crypto handle; `tag` and `validity` may be null. Its log lines
// name it "KvVesk2::Verify::ReductA".
std::int32_t CheckAuthorization(Vesk2Context* context, const DExpression* acl,
                                const DExpression* certificates, const DExpression* key,
                                const DExpression* tag, const DExpression* validity);

// True when `granted` holds the whole `requested` tag: equal by Equals, or
// the requested tag's intersection with the granted one is the requested
// tag. False without a granted tag, and false without a requested tag: an
// authorization is only ever shown for a tag that was named.
bool TagGranted(const DExpression* requested, const DExpression* granted);

}  // namespace KvVesk2
