// SPDX-License-Identifier: Apache-2.0
// vesk2-sign show: S-expression files for people.
#include <cstdio>

#include "commands.h"

namespace vesk2::sign {
namespace {

using namespace vesk2::producer;

// Prints the expressions held in the files named as operands, one per line and in operand order,
// and offers that routine to the program as a Command record. At least one operand is needed.
int Run(const Args& args) {
    if (args.Positional().empty()) throw UsageError("name the file(s) to show");
    // Files are read one at a time, so output of earlier files is already printed when a later one
    // throws.
    for (const std::string& file : args.Positional()) {
        for (const Sexp& e : ReadAll(ReadFile(PathFromUtf8(file))))
            std::printf("%s\n", Readable(e).c_str());
    }
    return 0;
}

}  // namespace

Command ShowCommand() {
    return {"show",
            "vesk2-sign show FILE...",
            "Prints S-expression files readably: tokens as they are, other printable\n"
            "text in quotes, binary atoms as #hex#, display hints in brackets.",
            {},
            Run};
}

}  // namespace vesk2::sign
