// SPDX-License-Identifier: Apache-2.0
// Reading ACL entries and certificates into tuples.
#pragma once

#include "engine/records.h"

namespace vesk2::engine {

// Walks a container of credentials: "acl" and "sequence" lists are walked
// in place, "cert" and "entry" lists are processed, anything else ignored.
std::int32_t ProcessCredentials(SpkiContext* context, SpkiNode* container, SpkiNode* key,
                                SpkiNode* requestedTag, SpkiNode* validity);

// One credential: 0 also when it is skipped (not valid in the caller's
// window, tag disjoint from the request), or the code that ends the
// reduction.
std::int32_t ProcessCredential(SpkiContext* context, SpkiNode* credential, SpkiNode* key,
                               SpkiNode* requestedTag, SpkiNode* validity);

// Fills the tuple from the credential's fields, in the order they stand.
std::int32_t ReadCredential(SpkiContext* context, SpkiTuple* tuple, SpkiNode* credential,
                            bool isAclEntry);

// Reads a subject list (its head) into the tuple: a principal, a name to
// resolve, or nothing for a k-of-n.
std::int32_t ReadSubject(SpkiContext* context, SpkiTuple* tuple, SpkiNode* subject);

}  // namespace vesk2::engine
