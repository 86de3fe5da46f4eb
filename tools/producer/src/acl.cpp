// SPDX-License-Identifier: Apache-2.0
// ACL entries.
#include "producer/acl.h"

#include "producer/error.h"

namespace vesk2::producer {

// Appends elements to one list in the format's fixed order, skipping optional ones that are unset,
// after refusing a tag that is an atom or an empty list.
Sexp MakeAclEntry(const AclEntrySpec& plan) {
    if (!plan.tag.isList || plan.tag.items.empty()) {
        throw Error("an ACL entry needs a tag list");
    }
    Sexp entry = Named("entry");
    if (plan.version) entry.items.push_back(Named("version", {Atom("1")}));
    entry.items.push_back(Named("subject", {plan.subject}));
    if (plan.propagate) entry.items.push_back(Named("propagate"));
    entry.items.push_back(plan.tag);
    if (plan.validity) entry.items.push_back(ValiditySexp(*plan.validity));
    if (plan.generation) {
        // The value must fit the one byte written below: 255 becomes FF, while 256 throws rather
        // than wrap to 0.
        if (*plan.generation > 255) throw Error("a generation is a number from 0 to 255");
        entry.items.push_back(Named(
            "generation", {Atom(std::string(1, static_cast<char>(*plan.generation)), Hint::Num)}));
    }
    if (plan.comment) entry.items.push_back(Named("comment", {Atom(*plan.comment)}));
    return entry;
}

}  // namespace vesk2::producer
