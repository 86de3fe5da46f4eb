// SPDX-License-Identifier: Apache-2.0
// Result codes of the trust engine. Negative codes end an engine operation;
// SPKI_ERR_NO_POOL reports that a context could not get its first pool
// block. They leave the engine only through vesk2::stores::EngineResult
// (stores/reduction.h), which keeps them in the engine's code space.
#pragma once

#include <cstdint>

namespace vesk2::engine {

enum SpkiError : std::int32_t {
    SPKI_OK = 0,
    SPKI_ERR_NULL_PARAM = -126,
    SPKI_ERR_NO_MEM = -129,
    SPKI_ERR_BAD_SEXP = -130,  // text nested deeper than the reader accepts
    SPKI_ERR_LTH_TOO_BIG = -132,
    SPKI_ERR_BAD_LTH_FORMAT = -135,
    SPKI_ERR_COLON_EXPECTED = -136,
    SPKI_ERR_DISP_HINT_NOT_CLOSED = -137,
    SPKI_ERR_DISP_HINT_TOO_LONG = -138,
    SPKI_ERR_STRING_TOO_LONG = -139,
    SPKI_ERR_BAD_SEXP_START = -140,
    SPKI_ERR_BAD_SEXP_FORMAT = -142,
    SPKI_ERR_SEXP_NOT_CLOSED = -143,
    SPKI_ERR_NOT_HASH = -145,
    SPKI_ERR_UNKNOWN_HASH = -146,
    SPKI_ERR_HASH_FORMAT = -147,
    SPKI_ERR_HASH_LENGTH = -149,
    SPKI_ERR_NO_ACL = -150,
    SPKI_ERR_ACL_HAS_ISSUER = -151,
    SPKI_ERR_NEEDS_ISSUER = -152,
    SPKI_ERR_NAME_WITH_TAG = -153,
    SPKI_ERR_ISSUER_SYNTAX = -155,
    SPKI_ERR_SUBJECT_SYNTAX = -156,
    SPKI_ERR_KOFN_SYNTAX = -157,
    SPKI_ERR_ISSUER_UNRESOLVED = -158,
    SPKI_ERR_NOT_BEFORE_TWICE = -159,
    SPKI_ERR_NOT_AFTER_TWICE = -160,
    SPKI_ERR_ISSUERS = -161,
    SPKI_ERR_SUBJECTS = -162,
    SPKI_ERR_PROPAGATE_TWICE = -163,
    SPKI_ERR_TAG_TWICE = -164,
    SPKI_ERR_KEY_OR_HASH = -165,
    SPKI_ERR_THRESHOLD = -166,
    SPKI_ERR_NAME_SYNTAX = -167,
    SPKI_ERR_DATE_INTERSECTION = -168,
    SPKI_ERR_UNKNOWN = -200,
    SPKI_ERR_NO_POOL = 16386,
};

// The fixed text of an engine code, or null for a code the engine does not
// have. The texts are for diagnostics only; no operation returns them.
const char16_t* SpkiErrorText(std::int32_t code);

// Maps a result of the crypto module to an engine code. Results the table does
// not know are failures too (SPKI_ERR_UNKNOWN): a hash that failed must never
// be taken for a digest.
std::int32_t MapCryptoResult(std::uint32_t result);

}  // namespace vesk2::engine
