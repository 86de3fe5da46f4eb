// SPDX-License-Identifier: Apache-2.0
// ACL entry files: (entry [(version 1)] (subject S) [(propagate)] TAG
// [(valid ...)] [(generation G)] [(comment C)]).
#pragma once

#include <optional>
#include <string>

#include "producer/cert.h"

namespace vesk2::producer {

struct AclEntrySpec {
    Sexp subject;  // public key, hash or k-of-n
    bool version = true;
    bool propagate = false;
    Sexp tag;  // such as (tag (install))
    std::optional<Validity> validity;
    std::optional<unsigned> generation;  // written as one byte with the hint "num"
    std::optional<std::string> comment;
};

Sexp MakeAclEntry(const AclEntrySpec& plan);

}  // namespace vesk2::producer
