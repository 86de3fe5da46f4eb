// SPDX-License-Identifier: Apache-2.0
#include "exit_status.h"

#include "vesk2.h"

namespace vesk2::cli {

ExitStatus StatusOfCode(std::uint32_t code) {
    // The trust engine's codes are negative numbers: its reduction failed.
    if (static_cast<std::int32_t>(code) < 0) return kExitUntrusted;
    switch (code) {
        case VESK2_SUCCESS:
            return kExitSuccess;
        case VESK2_ERR_HASH_MISMATCH:
        case VESK2_ERR_FILE_NOT_FOUND:
        case VESK2_ERR_EXTRA_FILES:
        case VESK2_ERR_SIGNATURE:
        case VESK2_ERR_HASH_MATCH:
            return kExitTampered;
        case VESK2_ERR_NOT_AUTHORIZED:
        case VESK2_ERR_NOT_GRANTED:
        case VESK2_ERR_SIGNING_CERT_ORDER:
        case VESK2_ERR_AUTH_TAG_MISSING:
        case VESK2_ERR_NOT_SUPPORTED:
        case VESK2_ERROR_SUBJECT_FOUND:
        case VESK2_ERROR_FINDING_ISSUER:
        case VESK2_ERR_ZERO_AUTH_MATCH:
        case VESK2_ERR_MULTI_AUTH_MATCH:
        case VESK2_ERR_ISSUER_SIGNER_MATCH:
        case VESK2_ERR_ISSUER_MISMATCH:
        case VESK2_ERR_PROPAGATE:
        case VESK2_ERR_NO_ISSUER_FOUND:
        case VESK2_ERR_SIGNER_AUTH_NARROWER:
        case VESK2_ERR_NOT_BEFORE:
        case VESK2_ERR_NOT_AFTER:
        case VESK2_ERR_NEEDS_MORE_SIGNING:
        case VESK2_ERR_ACL_ENTRY_NOT_FOUND:
        case VESK2_ERR_AUTH_NOT_SUBSET:
        case VESK2_ERR_NOT_BEFORE_AFTER:
        case VESK2_ERR_NO_REVOCATION_ACL:
        case VESK2_ERR_ACL_KEY_NOT_FOUND:
        case VESK2_ERR_AUTH_TAGS_ARE_EQUAL:
        case VESK2_ERR_ALREADY_ISSUED_BY_KEY:
        case VESK2_ERR_NOT_OBJECT_CERT:
            return kExitUntrusted;
        case VESK2_ERR_CERT_REVOKED:
        case VESK2_ERR_KEY_REVOKED:
        case VESK2_ERR_CRL_NOT_FOUND:
        case VESK2_ERR_NO_REVOCATION_SPEC:
        case VESK2_ERR_INVALID_REVOCATION_TAG:
            return kExitRevoked;
        case VESK2_ERR_INVALID_DATA:
        case VESK2_ERR_PARSE_FILE:
        case VESK2_ERR_PRINCIPAL:
        case VESK2_ERR_INVALID_HASH:
        case VESK2_ERR_UNKNOWN_HASH_ID:
        case VESK2_ERR_MAX_BYTE_STRING:
        case VESK2_ERR_SIGNATURE_ID:
        case VESK2_ERR_HASH_ID:
        case VESK2_ERR_BIG_INT_BUFFER_SIZE:
        case VESK2_ERR_UNEXPECTED_CHAR:
        case VESK2_ERR_INVALID_S_EXPRESSION:
        case VESK2_ERR_BUFFER_OVERFLOW:
        case VESK2_ERR_TIME_STAMP:
        case VESK2_ERR_MANIFEST_VERSION:
        case VESK2_ERR_MANIFEST_TYPE:
        case VESK2_ERR_INVALID_SEQUENCE:
        case VESK2_ERR_RANDOM_TOKEN:
            return kExitMalformed;
        case VESK2_ERR_OPEN_MANIFEST_FILE:
        case VESK2_ERR_FILE_OPEN:
        case VESK2_ERR_READ_FILE:
        case VESK2_ERR_STAT_FILE:
        case VESK2_ERR_FIND_DIR:
        case VESK2_ERR_CONTAINING_DIR:
            return kExitNotFound;
        default:
            return kExitFailure;
    }
}

const char* Explain(std::uint32_t code) {
    if (static_cast<std::int32_t>(code) < 0)
        return "The trust engine refused the reduction of the certificate chain.";
    switch (code) {
        case 0:
            return "The operation succeeded.";
        case 1:
            return "The operation failed.";
        case 2:
            return "An argument was not valid (for example a null or non-empty out pointer).";
        case 3:
            return "The library ran out of memory.";
        case 4:
            return "The status of a file could not be read.";
        case 5:
            return "A file or folder the manifest lists is not there, or a store file was not "
                   "found.";
        case 6:
            return "The data of a file is not what its kind requires.";
        case 7:
            return "A file could not be opened.";
        case 8:
            return "A reserved code that the library does not return.";
        case 9:
            return "A file could not be parsed (for example a name in a manifest that is a path).";
        case 10:
            return "A file could not be read to its end.";
        case 11:
            return "A principal (a key or a hash of one) is not valid.";
        case 12:
            return "A hash element is not valid.";
        case 13:
            return "A hash names an algorithm the library does not know.";
        case 14:
            return "A byte string is longer than the library accepts.";
        case 15:
            return "A signature names an algorithm the library does not know.";
        case 16:
            return "A hash algorithm identifier is not valid.";
        case 17:
            return "A number does not fit its buffer.";
        case 18:
            return "The operation is not implemented.";
        case 19:
            return "The manifest file could not be opened.";
        case 20:
            return "A command-line option is not valid.";
        case 21:
            return "A signature does not verify: the signed object was changed or forged.";
        case 22:
            return "A file's content differs from the digest the manifest signs.";
        case 23:
            return "A private key is of the wrong type.";
        case 24:
            return "The manifest is of a kind the options refuse (for example files only with "
                   "--signed-folders-only).";
        case 25:
            return "A folder could not be created.";
        case 26:
            return "A folder could not be found.";
        case 27:
            return "A subcommand is not valid.";
        case 28:
            return "An S-expression holds a character where none may stand.";
        case 29:
            return "An S-expression is not well formed (for example a list that is not closed).";
        case 30:
            return "A buffer would overflow.";
        case 31:
            return "The chain of certificates does not authorize the signer for the requested tag "
                   "through the ACL.";
        case 32:
            return "A hash matched where it must not.";
        case 33:
            return "The random token of a manifest is not valid.";
        case 34:
            return "A time stamp is not valid.";
        case 35:
            return "An authorization tag is missing.";
        case 36:
            return "The signing certificate does not follow the object certificate as the manifest "
                   "requires.";
        case 37:
            return "The containing folder is not valid.";
        case 38:
            return "A required argument was null.";
        case 39:
            return "An argument that must be null was not.";
        case 40:
            return "The all-users folder could not be found.";
        case 41:
            return "A subject was found where none may be.";
        case 42:
            return "The issuer of a certificate could not be found.";
        case 43:
            return "The log file could not be opened.";
        case 44:
            return "No authorization matched.";
        case 45:
            return "More than one authorization matched.";
        case 46:
            return "The issuer does not match the signer.";
        case 47:
            return "The issuer of a certificate is not the subject of the next one.";
        case 48:
            return "A certificate delegates although its issuer may not delegate.";
        case 49:
            return "No issuer was found for a certificate.";
        case 50:
            return "The signer's authorization is narrower than required.";
        case 51:
            return "A certificate or list is not yet valid in the period checked.";
        case 52:
            return "A certificate or list is no longer valid in the period checked.";
        case 53:
            return "More signatures are needed (a k-of-n subject).";
        case 54:
            return "No ACL entry was found: the global store holds none in its acl folder.";
        case 55:
            return "An authorization is not a subset of its issuer's.";
        case 56:
            return "The manifest's version is not 1.";
        case 57:
            return "The manifest's type is not plain.";
        case 58:
            return "The period checked is empty (its start lies after its end).";
        case 59:
            return "No ACL entry grants revocation authority for the list.";
        case 60:
            return "The operation was interrupted.";
        case 61:
            return "The revocation details the check needs are missing.";
        case 62:
            return "The key of an ACL entry was not found.";
        case 63:
            return "Two authorization tags are equal where they must differ.";
        case 64:
            return "A certificate sequence is not valid (empty, or a triple is incomplete).";
        case 65:
            return "The key already issued this.";
        case 66:
            return "A certificate of the chain is revoked by a revocation list.";
        case 67:
            return "The chain grants the signer a tag, but not all of the requested one.";
        case 68:
            return "A key of the chain is revoked.";
        case 69:
            return "An item is not in the list.";
        case 70:
            return "A revocation tag is not valid.";
        case 71:
            return "The first certificate is not an object certificate (its subject is not a "
                   "hash).";
        case 72:
            return "A passphrase is not valid.";
        case 73:
            return "No revocation list was found to check a certificate that requires one.";
        case 74:
            return "The folder holds entries the manifest does not list (with --fail-on-extra).";
        case 75:
            return "The operation failed.";
        case 76:
            return "A file could not be written.";
        case VESK2_ERR_MODULE_NOT_FOUND:
            return "The crypto module could not be found or bound.";
        default:
            return "The code is not one of the library's.";
    }
}

}  // namespace vesk2::cli
