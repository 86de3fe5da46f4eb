// SPDX-License-Identifier: Apache-2.0
// The reduction over engine copies of its inputs.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

// Reduces the ACL and the certificates for the key: 0 and the result ACL (a
// list headed by "acl", count 1, the caller's), or a negative engine code.
// The key, the requested tag and the validity may be null; the certificates
// may be null for an ACL alone.
std::int32_t Reduce(SpkiContext* context, SpkiNode* acl, SpkiNode* certificates, SpkiNode* key,
                    SpkiNode* requestedTag, SpkiNode* validity, SpkiNode** result);

}  // namespace vesk2::engine
