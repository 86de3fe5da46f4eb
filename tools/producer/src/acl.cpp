// ACL entries.
#include "producer/acl.h"

#include "producer/error.h"

namespace producer {

Sexp MakeAclEntry(const AclEntrySpec& spec) {
    if (!spec.tag.isList || spec.tag.items.empty()) {
        throw Error("an ACL entry needs a tag list");
    }
    Sexp entry = Named("entry");
    if (spec.version) entry.items.push_back(Named("version", {Atom("1")}));
    entry.items.push_back(Named("subject", {spec.subject}));
    if (spec.propagate) entry.items.push_back(Named("propagate"));
    entry.items.push_back(spec.tag);
    if (spec.validity) entry.items.push_back(ValiditySexp(*spec.validity));
    if (spec.generation) {
        if (*spec.generation > 255) throw Error("a generation is a number from 0 to 255");
        entry.items.push_back(Named(
            "generation", {Atom(std::string(1, static_cast<char>(*spec.generation)), Hint::Num)}));
    }
    if (spec.comment) entry.items.push_back(Named("comment", {Atom(*spec.comment)}));
    return entry;
}

}  // namespace producer
