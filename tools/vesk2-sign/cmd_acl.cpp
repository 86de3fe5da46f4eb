// SPDX-License-Identifier: Apache-2.0
// vesk2-sign acl: ACL entry files.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Makes one ACL entry from command-line options and writes it to the file named by --out.
// AclCommand binds the option table from Options to Run under the name acl. Run copies the parsed
// Args into an AclEntrySpec, from which MakeAclEntry builds the expression to write. A missing
// --tag or --out ends in a UsageError from Args.
int Run(const Args& args) {
    AclEntrySpec plan;
    if (args.Has("subject-name"))
        throw UsageError("an ACL entry's subject is a key, hash or k-of-n");
    plan.subject = SubjectFrom(args);
    plan.version = !args.Has("no-version");
    plan.propagate = args.Has("propagate");
    plan.tag = TagFrom(args.Require("tag"));
    plan.validity = ValidityFrom(args);
    if (auto g = args.Get("generation")) {
        try {
            plan.generation = static_cast<unsigned>(std::stoul(*g));
        } catch (...) {
            throw UsageError("--generation needs a number from 0 to 255");
        }
    }
    plan.comment = args.Get("comment");
    WriteSexpFile(args.RequirePath("out"), MakeAclEntry(plan));
    return 0;
}

std::vector<Option> Options() {
    // An empty second field marks a flag, so Run asks only Has for propagate and no-version. The
    // names must match the strings Run looks up.
    std::vector<Option> o;
    AddPrincipalOptions(o, "subject");
    AddSubjectOptions(o);
    o.push_back({"propagate", "", "allow the subject to delegate"});
    o.push_back({"tag", "TEXT", "the granted tag as plain text, e.g. '(install)'"});
    AddValidityOptions(o);
    o.push_back({"generation", "N", "a generation element (0 to 255)"});
    o.push_back({"comment", "TEXT", "a comment element"});
    o.push_back({"no-version", "", "leave out (version 1)"});
    o.push_back({"out", "FILE", "the entry file (the store reads *.acl)"});
    return o;
}

}  // namespace

Command AclCommand() {
    return {"acl", "vesk2-sign acl --subject-key KEY --tag TEXT [--propagate] [options] --out FILE",
            "Makes an ACL entry (entry (version 1) (subject ..) [(propagate)] (tag ..)\n"
            "[(valid ..)] [(generation ..)] [(comment ..)]).",
            Options(), Run};
}

}  // namespace vesk2::sign
