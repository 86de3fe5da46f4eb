// SPDX-License-Identifier: Apache-2.0
#include "engine/errors.h"

namespace vesk2::engine {
namespace {

// Translates in two directions: engine codes to fixed diagnostic texts, and crypto module results
// to engine codes. SpkiErrorText searches the constant table kTexts, while MapCryptoResult is a
// switch that does not use the table. Neither keeps any state, so the order of calls does not
// matter.
struct ErrorText {
    std::int32_t code;
    const char16_t* text;
};

// SPKI_OK and SPKI_ERR_NO_POOL have no row, so looking them up gives null. A new engine code needs
// a row here before it has a text.
constexpr ErrorText kTexts[] = {
    {SPKI_ERR_NULL_PARAM, u"SPKI_ERR_NULL_PARAM"},
    {SPKI_ERR_NO_MEM, u"SPKI_ERR_NO_MEM"},
    {SPKI_ERR_BAD_SEXP, u"SPKI_ERR_BAD_SEXP"},
    {SPKI_ERR_LTH_TOO_BIG, u"SPKI_ERR_LTH_TOO_BIG"},
    {SPKI_ERR_BAD_LTH_FORMAT, u"SPKI_ERR_BAD_LTH_FORMAT"},
    {SPKI_ERR_COLON_EXPECTED, u"SPKI_ERR_COLON_EXPECTED"},
    {SPKI_ERR_DISP_HINT_NOT_CLOSED, u"SPKI_ERR_DISP_HINT_NOT_CLOSED"},
    {SPKI_ERR_DISP_HINT_TOO_LONG, u"SPKI_ERR_DISP_HINT_TOO_LONG"},
    {SPKI_ERR_STRING_TOO_LONG, u"SPKI_ERR_STRING_TOO_LONG"},
    {SPKI_ERR_BAD_SEXP_START, u"SPKI_ERR_BAD_SEXP_START"},
    {SPKI_ERR_BAD_SEXP_FORMAT, u"SPKI_ERR_BAD_SEXP_FORMAT"},
    {SPKI_ERR_SEXP_NOT_CLOSED, u"SPKI_ERR_SEXP_NOT_CLOSED"},
    {SPKI_ERR_NOT_HASH, u"S-exp isn't a (hash...)"},
    {SPKI_ERR_UNKNOWN_HASH, u"Unknown hash algorithm"},
    {SPKI_ERR_HASH_FORMAT, u"Bad format for (hash...)"},
    {SPKI_ERR_HASH_LENGTH, u"Hash value lengths differ"},
    {SPKI_ERR_NO_ACL, u"No ACL was provided for reduction without an ACL, there can be no results"},
    {SPKI_ERR_ACL_HAS_ISSUER, u"An ACL entry should have no issuer field"},
    {SPKI_ERR_NEEDS_ISSUER, u"A non-ACL needs an issuer"},
    {SPKI_ERR_NAME_WITH_TAG, u"Credential with both issuer name and authorization"},
    {SPKI_ERR_ISSUER_SYNTAX, u"Syntax error in (issuer ..)"},
    {SPKI_ERR_SUBJECT_SYNTAX, u"Syntax error in (subject ..)"},
    {SPKI_ERR_KOFN_SYNTAX, u"Bad k-of-n syntax"},
    {SPKI_ERR_ISSUER_UNRESOLVED,
     u"Issuer could not be resolved to a public key -- so could not have been validated.  "
     u"Rejected during processing."},
    {SPKI_ERR_NOT_BEFORE_TWICE, u"Too many not-before dates"},
    {SPKI_ERR_NOT_AFTER_TWICE, u"Too many not-after dates"},
    {SPKI_ERR_ISSUERS, u"Too many issuers"},
    {SPKI_ERR_SUBJECTS, u"Too many subjects"},
    {SPKI_ERR_PROPAGATE_TWICE, u"Too many propagate fields"},
    {SPKI_ERR_TAG_TWICE, u"Too many tag fields"},
    {SPKI_ERR_KEY_OR_HASH, u"Public key or hash expected"},
    {SPKI_ERR_THRESHOLD, u"Error processing a threshold block"},
    {SPKI_ERR_NAME_SYNTAX, u"Bad name syntax -- not a list of byte strings"},
    {SPKI_ERR_DATE_INTERSECTION, u"Date intersection failed"},
    {SPKI_ERR_UNKNOWN, u"Unknown SPKI problem"},
};

}  // namespace

// Scans the table from the top and returns the first match. The text is a string literal, so
// callers must not free it and may keep the pointer. Null is an ordinary result that callers have
// to handle.
const char16_t* SpkiErrorText(std::int32_t code) {
    for (const ErrorText& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    return nullptr;
}

// Only 0 becomes SPKI_OK. For example, 1007 gives SPKI_ERR_NO_MEM, 1003 and 1020 both give
// SPKI_ERR_UNKNOWN_HASH, and an unlisted 1500 gives SPKI_ERR_UNKNOWN.
std::int32_t MapCryptoResult(std::uint32_t result) {
    switch (result) {
        case 0:
            return SPKI_OK;
        case 1001:
            return SPKI_ERR_NULL_PARAM;
        case 1003:
        case 1020:
            return SPKI_ERR_UNKNOWN_HASH;
        case 1007:
            return SPKI_ERR_NO_MEM;
        default:
            // TESSL_ERR_BAD_RECORD, TESSL_ERR_BAD_KEY, TESSL_ERR_BAD_LENGTH,
            // TESSL_ERR_FAILED and anything unknown.
            return SPKI_ERR_UNKNOWN;
    }
}

}  // namespace vesk2::engine
