// SPDX-License-Identifier: Apache-2.0
// The exit statuses of vesk2, one per kind of outcome (see vesk2(1)). The
// status and explanation of each library code are the table of codes'
// (vesk2_code_table.h).
#pragma once

#include <cstdint>

namespace vesk2::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    // Any other failure: memory, writing, the crypto module...
    kExitFailure = 1,
    // The command line is wrong.
    kExitUsage = 2,
    // The content differs from what was signed (VESK2_ERR_HASH_MISMATCH,
    // VESK2_ERR_FILE_NOT_FOUND, VESK2_ERR_EXTRA_FILES, VESK2_ERR_SIGNATURE...).
    kExitTampered = 3,
    // Not trusted or not authorized (VESK2_ERR_NOT_AUTHORIZED,
    // VESK2_ERR_NOT_GRANTED, VESK2_ERR_SIGNING_CERT_ORDER, VESK2_ERR_NOT_BEFORE,
    // VESK2_ERR_ACL_ENTRY_NOT_FOUND..., and every trust engine code).
    kExitUntrusted = 4,
    // A certificate is revoked or cannot be checked (VESK2_ERR_CERT_REVOKED,
    // VESK2_ERR_KEY_REVOKED, VESK2_ERR_CRL_NOT_FOUND...).
    kExitRevoked = 5,
    // An input does not read (VESK2_ERR_PARSE_FILE, VESK2_ERR_UNEXPECTED_CHAR,
    // VESK2_ERR_INVALID_S_EXPRESSION, VESK2_ERR_MANIFEST_VERSION...).
    kExitMalformed = 6,
    // An input is not there (VESK2_ERR_OPEN_MANIFEST_FILE, VESK2_ERR_FILE_OPEN,
    // a missing folder or store).
    kExitNotFound = 7,
};

// The status of a library result code when no better cause is known.
ExitStatus StatusOfCode(std::uint32_t code);

// A one-line explanation of a library result code for people.
const char* Explain(std::uint32_t code);

}  // namespace vesk2::cli
