// The exit statuses of vesk2, one per kind of outcome (see vesk2(1)).
#pragma once

#include <cstdint>

namespace vesk2::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,    // any other failure: memory, writing, the crypto module...
    kExitUsage = 2,      // the command line is wrong
    kExitTampered = 3,   // the content differs from what was signed (22, 5, 74, 21...)
    kExitUntrusted = 4,  // not trusted or not authorized (31, 67, 36, 51, 54...)
    kExitRevoked = 5,    // a certificate is revoked or cannot be checked (66, 68, 73)
    kExitMalformed = 6,  // an input does not read (9, 28, 29, 56...)
    kExitNotFound = 7,   // an input is not there (19, 7, a missing folder or store)
};

// The status of a library result code when no better cause is known.
ExitStatus StatusOfCode(std::uint32_t code);

// A one-line explanation of a library result code for people.
const char* Explain(std::uint32_t code);

}  // namespace vesk2::cli
