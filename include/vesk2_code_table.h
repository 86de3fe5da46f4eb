// SPDX-License-Identifier: Apache-2.0
// The table of the library's result codes: the one place each code's facts
// are written. It is an X-macro list, not a header to include for its
// declarations: define the macros, include it, undefine them.
//
//   VESK2_CODE(value, name, message, status, python, sentence)
//     value     the code, 0 to 76 in order (the enumerator of enum
//               Vesk2ErrorCode, vesk2.h, is name; the library checks the
//               two agree at compile time)
//     name      the enumerator of enum Vesk2ErrorCode
//     message   the text of Vesk2ErrorMessage
//     status    the exit status of the vesk2 tool (kExit<status>,
//               tools/vesk2/exit_status.h) when no better cause is known
//     python    the exception class of the Python binding (python/vesk2/
//               errors.py; Vesk2Error: no family)
//     sentence  the tool's one-line explanation
//
//   VESK2_OUTSIDE_CODE(value, name, status, python, sentence)
//     the codes outside the message table that the tool or the binding
//     tell apart; their message is "VESK_UNKNOWN_ERROR". name is the
//     constant that gives the value in the library's sources.
//
// Rules beside the table: every code that is negative as a signed 32-bit
// number is the trust engine's (tool: Untrusted, "The trust engine refused
// the reduction of the certificate chain."; binding: NotAuthorizedError);
// any other code is Failure, "The code is not one of the library's.",
// Vesk2Error.
//
// The file is built into the library (src/interface/error_messages.cpp) and
// the tool (tools/vesk2/exit_status.cpp) and read by the binding's tests; it
// is not installed. A list that defines only one of the macros gets nothing
// of the other.
// clang-format off
#ifndef VESK2_CODE
#define VESK2_CODE(value, name, message, status, python, sentence)
#define VESK2_CODE_UNSET
#endif
#ifndef VESK2_OUTSIDE_CODE
// An includer that defines only VESK2_CODE still meets the VESK2_OUTSIDE_CODE rows at the end of
// the list, so the macro needs a definition here that expands to nothing; without one those rows
// would stay in the includer's source as unknown calls and not compile. The _UNSET marker records
// that the empty definition came from here. The end of the list undefines the macro only when the
// marker is set, so an includer's own definition survives the include and the empty one does not
// leak into a later include that brings its own.
#define VESK2_OUTSIDE_CODE(value, name, status, python, sentence)
#define VESK2_OUTSIDE_CODE_UNSET
#endif

// There is no include guard, because each include expands the rows anew with other macros. Rows
// carry no comma or semicolon between them, so the includer's macro must supply what its context
// needs. The name, status and python columns are bare tokens that can be pasted or turned into
// strings, while message and sentence are string literals. A message repeats its enumerator's name
// except for 0, 1 and 67. Status and python are chosen separately and neither follows from the
// other: code 12 is Malformed but TamperedError, code 36 is Untrusted but MalformedInputError.
// Changing one column therefore does not call for the same change in the other.
VESK2_CODE(0, VESK2_SUCCESS, "Success", Success, Vesk2Error,
           "The operation succeeded.")
VESK2_CODE(1, VESK2_FAILURE, "Failure", Failure, Vesk2Error,
           "The operation failed.")
VESK2_CODE(2, VESK2_ERR_INVALID_PARAM, "VESK2_ERR_INVALID_PARAM", Failure, InvalidArgumentError,
           "An argument was not valid (for example a null or non-empty out pointer).")
VESK2_CODE(3, VESK2_ERR_MEM_ALLOC, "VESK2_ERR_MEM_ALLOC", Failure, OutOfMemoryError,
           "The library ran out of memory.")
VESK2_CODE(4, VESK2_ERR_STAT_FILE, "VESK2_ERR_STAT_FILE", NotFound, FileAccessError,
           "The status of a file could not be read.")
VESK2_CODE(5, VESK2_ERR_FILE_NOT_FOUND, "VESK2_ERR_FILE_NOT_FOUND", Tampered, FileAccessError,
           "A file or folder the manifest lists is not there, or a store file was not found.")
VESK2_CODE(6, VESK2_ERR_INVALID_DATA, "VESK2_ERR_INVALID_DATA", Malformed, MalformedInputError,
           "The data of a file is not what its kind requires.")
VESK2_CODE(7, VESK2_ERR_FILE_OPEN, "VESK2_ERR_FILE_OPEN", NotFound, FileAccessError,
           "A file could not be opened.")
VESK2_CODE(8, VESK2_ERR_RESERVED8, "VESK2_ERR_RESERVED8", Failure, Vesk2Error,
           "A reserved code that the library does not return.")
VESK2_CODE(9, VESK2_ERR_PARSE_FILE, "VESK2_ERR_PARSE_FILE", Malformed, MalformedInputError,
           "A file could not be parsed (for example a name in a manifest that is a path).")
VESK2_CODE(10, VESK2_ERR_READ_FILE, "VESK2_ERR_READ_FILE", NotFound, FileAccessError,
           "A file could not be read to its end.")
VESK2_CODE(11, VESK2_ERR_PRINCIPAL, "VESK2_ERR_PRINCIPAL", Malformed, NotAuthorizedError,
           "A principal (a key or a hash of one) is not valid.")
VESK2_CODE(12, VESK2_ERR_INVALID_HASH, "VESK2_ERR_INVALID_HASH", Malformed, TamperedError,
           "A hash element is not valid.")
VESK2_CODE(13, VESK2_ERR_UNKNOWN_HASH_ID, "VESK2_ERR_UNKNOWN_HASH_ID", Malformed, MalformedInputError,
           "A hash names an algorithm the library does not know.")
VESK2_CODE(14, VESK2_ERR_MAX_BYTE_STRING, "VESK2_ERR_MAX_BYTE_STRING", Malformed, MalformedInputError,
           "A byte string is longer than the library accepts.")
VESK2_CODE(15, VESK2_ERR_SIGNATURE_ID, "VESK2_ERR_SIGNATURE_ID", Malformed, MalformedInputError,
           "A signature names an algorithm the library does not know.")
VESK2_CODE(16, VESK2_ERR_HASH_ID, "VESK2_ERR_HASH_ID", Malformed, MalformedInputError,
           "A hash algorithm identifier is not valid.")
VESK2_CODE(17, VESK2_ERR_BIG_INT_BUFFER_SIZE, "VESK2_ERR_BIG_INT_BUFFER_SIZE", Malformed, MalformedInputError,
           "A number does not fit its buffer.")
VESK2_CODE(18, VESK2_ERR_NOT_IMPLEMENTED, "VESK2_ERR_NOT_IMPLEMENTED", Failure, Vesk2Error,
           "The operation is not implemented.")
VESK2_CODE(19, VESK2_ERR_OPEN_MANIFEST_FILE, "VESK2_ERR_OPEN_MANIFEST_FILE", NotFound, FileAccessError,
           "The manifest file could not be opened.")
VESK2_CODE(20, VESK2_ERR_COMMAND_LINE_OPTION, "VESK2_ERR_COMMAND_LINE_OPTION", Failure, Vesk2Error,
           "A command-line option is not valid.")
VESK2_CODE(21, VESK2_ERR_SIGNATURE, "VESK2_ERR_SIGNATURE", Tampered, TamperedError,
           "A signature does not verify: the signed object was changed or forged.")
VESK2_CODE(22, VESK2_ERR_HASH_MISMATCH, "VESK2_ERR_HASH_MISMATCH", Tampered, TamperedError,
           "A file's content differs from the digest the manifest signs.")
VESK2_CODE(23, VESK2_ERR_PRIVATE_KEY_TYPE, "VESK2_ERR_PRIVATE_KEY_TYPE", Failure, Vesk2Error,
           "A private key is of the wrong type.")
VESK2_CODE(24, VESK2_ERR_NOT_SUPPORTED, "VESK2_ERR_NOT_SUPPORTED", Untrusted, Vesk2Error,
           "The manifest is of a kind the options refuse (for example files only with --signed-folders-only).")
VESK2_CODE(25, VESK2_ERR_CREATE_DIR, "VESK2_ERR_CREATE_DIR", Failure, FileAccessError,
           "A folder could not be created.")
VESK2_CODE(26, VESK2_ERR_FIND_DIR, "VESK2_ERR_FIND_DIR", NotFound, FileAccessError,
           "A folder could not be found.")
VESK2_CODE(27, VESK2_ERR_SUB_COMMAND, "VESK2_ERR_SUB_COMMAND", Failure, Vesk2Error,
           "A subcommand is not valid.")
VESK2_CODE(28, VESK2_ERR_UNEXPECTED_CHAR, "VESK2_ERR_UNEXPECTED_CHAR", Malformed, MalformedInputError,
           "An S-expression holds a character where none may stand.")
VESK2_CODE(29, VESK2_ERR_INVALID_S_EXPRESSION, "VESK2_ERR_INVALID_S_EXPRESSION", Malformed, MalformedInputError,
           "An S-expression is not well formed (for example a list that is not closed).")
VESK2_CODE(30, VESK2_ERR_BUFFER_OVERFLOW, "VESK2_ERR_BUFFER_OVERFLOW", Malformed, MalformedInputError,
           "A buffer would overflow.")
VESK2_CODE(31, VESK2_ERR_NOT_AUTHORIZED, "VESK2_ERR_NOT_AUTHORIZED", Untrusted, NotAuthorizedError,
           "The chain of certificates does not authorize the signer for the requested tag through the ACL.")
VESK2_CODE(32, VESK2_ERR_HASH_MATCH, "VESK2_ERR_HASH_MATCH", Tampered, Vesk2Error,
           "A hash matched where it must not.")
VESK2_CODE(33, VESK2_ERR_RANDOM_TOKEN, "VESK2_ERR_RANDOM_TOKEN", Malformed, MalformedInputError,
           "The random token of a manifest is not valid.")
VESK2_CODE(34, VESK2_ERR_TIME_STAMP, "VESK2_ERR_TIME_STAMP", Malformed, MalformedInputError,
           "A time stamp is not valid.")
VESK2_CODE(35, VESK2_ERR_AUTH_TAG_MISSING, "VESK2_ERR_AUTH_TAG_MISSING", Untrusted, NotAuthorizedError,
           "An authorization tag is missing.")
VESK2_CODE(36, VESK2_ERR_SIGNING_CERT_ORDER, "VESK2_ERR_SIGNING_CERT_ORDER", Untrusted, MalformedInputError,
           "The signing certificate does not follow the object certificate as the manifest requires.")
VESK2_CODE(37, VESK2_ERR_CONTAINING_DIR, "VESK2_ERR_CONTAINING_DIR", NotFound, FileAccessError,
           "The containing folder is not valid.")
VESK2_CODE(38, VESK2_ERR_PARAM_NULL, "VESK2_ERR_PARAM_NULL", Failure, InvalidArgumentError,
           "A required argument was null.")
VESK2_CODE(39, VESK2_ERR_PARAM_NOT_NULL, "VESK2_ERR_PARAM_NOT_NULL", Failure, InvalidArgumentError,
           "An argument that must be null was not.")
VESK2_CODE(40, VESK2_ERR_ALL_USERS_DIR, "VESK2_ERR_ALL_USERS_DIR", Failure, FileAccessError,
           "The all-users folder could not be found.")
VESK2_CODE(41, VESK2_ERROR_SUBJECT_FOUND, "VESK2_ERROR_SUBJECT_FOUND", Untrusted, NotAuthorizedError,
           "A subject was found where none may be.")
VESK2_CODE(42, VESK2_ERROR_FINDING_ISSUER, "VESK2_ERROR_FINDING_ISSUER", Untrusted, NotAuthorizedError,
           "The issuer of a certificate could not be found.")
VESK2_CODE(43, VESK2_ERR_LOG_FILE_OPEN, "VESK2_ERR_LOG_FILE_OPEN", Failure, Vesk2Error,
           "The log file could not be opened.")
VESK2_CODE(44, VESK2_ERR_ZERO_AUTH_MATCH, "VESK2_ERR_ZERO_AUTH_MATCH", Untrusted, NotAuthorizedError,
           "No authorization matched.")
VESK2_CODE(45, VESK2_ERR_MULTI_AUTH_MATCH, "VESK2_ERR_MULTI_AUTH_MATCH", Untrusted, NotAuthorizedError,
           "More than one authorization matched.")
VESK2_CODE(46, VESK2_ERR_ISSUER_SIGNER_MATCH, "VESK2_ERR_ISSUER_SIGNER_MATCH", Untrusted, NotAuthorizedError,
           "The issuer does not match the signer.")
VESK2_CODE(47, VESK2_ERR_ISSUER_MISMATCH, "VESK2_ERR_ISSUER_MISMATCH", Untrusted, NotAuthorizedError,
           "The issuer of a certificate is not the subject of the next one.")
VESK2_CODE(48, VESK2_ERR_PROPAGATE, "VESK2_ERR_PROPAGATE", Untrusted, NotAuthorizedError,
           "A certificate delegates although its issuer may not delegate.")
VESK2_CODE(49, VESK2_ERR_NO_ISSUER_FOUND, "VESK2_ERR_NO_ISSUER_FOUND", Untrusted, NotAuthorizedError,
           "No issuer was found for a certificate.")
VESK2_CODE(50, VESK2_ERR_SIGNER_AUTH_NARROWER, "VESK2_ERR_SIGNER_AUTH_NARROWER", Untrusted, NotAuthorizedError,
           "The signer's authorization is narrower than required.")
VESK2_CODE(51, VESK2_ERR_NOT_BEFORE, "VESK2_ERR_NOT_BEFORE", Untrusted, NotAuthorizedError,
           "A certificate or list is not yet valid in the period checked.")
VESK2_CODE(52, VESK2_ERR_NOT_AFTER, "VESK2_ERR_NOT_AFTER", Untrusted, NotAuthorizedError,
           "A certificate or list is no longer valid in the period checked.")
VESK2_CODE(53, VESK2_ERR_NEEDS_MORE_SIGNING, "VESK2_ERR_NEEDS_MORE_SIGNING", Untrusted, NotAuthorizedError,
           "More signatures are needed (a k-of-n subject).")
VESK2_CODE(54, VESK2_ERR_ACL_ENTRY_NOT_FOUND, "VESK2_ERR_ACL_ENTRY_NOT_FOUND", Untrusted, NotAuthorizedError,
           "No ACL entry was found: the global store holds none in its acl folder.")
VESK2_CODE(55, VESK2_ERR_AUTH_NOT_SUBSET, "VESK2_ERR_AUTH_NOT_SUBSET", Untrusted, NotAuthorizedError,
           "An authorization is not a subset of its issuer's.")
VESK2_CODE(56, VESK2_ERR_MANIFEST_VERSION, "VESK2_ERR_MANIFEST_VERSION", Malformed, MalformedInputError,
           "The manifest's version is not 1.")
VESK2_CODE(57, VESK2_ERR_MANIFEST_TYPE, "VESK2_ERR_MANIFEST_TYPE", Malformed, MalformedInputError,
           "The manifest's type is not plain.")
VESK2_CODE(58, VESK2_ERR_NOT_BEFORE_AFTER, "VESK2_ERR_NOT_BEFORE_AFTER", Untrusted, NotAuthorizedError,
           "The period checked is empty (its start lies after its end).")
VESK2_CODE(59, VESK2_ERR_NO_REVOCATION_ACL, "VESK2_ERR_NO_REVOCATION_ACL", Untrusted, RevokedError,
           "No ACL entry grants revocation authority for the list.")
VESK2_CODE(60, VESK2_ERR_USER_INTERRUPT, "VESK2_ERR_USER_INTERRUPT", Failure, Vesk2Error,
           "The operation was interrupted.")
VESK2_CODE(61, VESK2_ERR_NO_REVOCATION_SPEC, "VESK2_ERR_NO_REVOCATION_SPEC", Revoked, RevokedError,
           "The revocation details the check needs are missing.")
VESK2_CODE(62, VESK2_ERR_ACL_KEY_NOT_FOUND, "VESK2_ERR_ACL_KEY_NOT_FOUND", Untrusted, NotAuthorizedError,
           "The key of an ACL entry was not found.")
VESK2_CODE(63, VESK2_ERR_AUTH_TAGS_ARE_EQUAL, "VESK2_ERR_AUTH_TAGS_ARE_EQUAL", Untrusted, Vesk2Error,
           "Two authorization tags are equal where they must differ.")
VESK2_CODE(64, VESK2_ERR_INVALID_SEQUENCE, "VESK2_ERR_INVALID_SEQUENCE", Malformed, MalformedInputError,
           "A certificate sequence is not valid (empty, or a triple is incomplete).")
VESK2_CODE(65, VESK2_ERR_ALREADY_ISSUED_BY_KEY, "VESK2_ERR_ALREADY_ISSUED_BY_KEY", Untrusted, Vesk2Error,
           "The key already issued this.")
VESK2_CODE(66, VESK2_ERR_CERT_REVOKED, "VESK2_ERR_CERT_REVOKED", Revoked, RevokedError,
           "A certificate of the chain is revoked by a revocation list.")
VESK2_CODE(67, VESK2_ERR_NOT_GRANTED, "The specified package is not granted the specified authorization", Untrusted, NotAuthorizedError,
           "The chain grants the signer a tag, but not all of the requested one.")
VESK2_CODE(68, VESK2_ERR_KEY_REVOKED, "VESK2_ERR_KEY_REVOKED", Revoked, RevokedError,
           "A key of the chain is revoked.")
VESK2_CODE(69, VESK2_ERR_NOT_IN_LIST, "VESK2_ERR_NOT_IN_LIST", Failure, Vesk2Error,
           "An item is not in the list.")
VESK2_CODE(70, VESK2_ERR_INVALID_REVOCATION_TAG, "VESK2_ERR_INVALID_REVOCATION_TAG", Revoked, RevokedError,
           "A revocation tag is not valid.")
VESK2_CODE(71, VESK2_ERR_NOT_OBJECT_CERT, "VESK2_ERR_NOT_OBJECT_CERT", Untrusted, TamperedError,
           "The first certificate is not an object certificate (its subject is not a hash).")
VESK2_CODE(72, VESK2_ERR_INVALID_PASSPHRASE, "VESK2_ERR_INVALID_PASSPHRASE", Failure, Vesk2Error,
           "A passphrase is not valid.")
VESK2_CODE(73, VESK2_ERR_CRL_NOT_FOUND, "VESK2_ERR_CRL_NOT_FOUND", Revoked, RevokedError,
           "No revocation list was found to check a certificate that requires one.")
VESK2_CODE(74, VESK2_ERR_EXTRA_FILES, "VESK2_ERR_EXTRA_FILES", Tampered, TamperedError,
           "The folder holds entries the manifest does not list (with --fail-on-extra).")
VESK2_CODE(75, VESK2_ERR_FAILURE, "VESK2_ERR_FAILURE", Failure, Vesk2Error,
           "The operation failed.")
VESK2_CODE(76, VESK2_ERR_WRITE_FILE, "VESK2_ERR_WRITE_FILE", Failure, FileAccessError,
           "A file could not be written.")

VESK2_OUTSIDE_CODE(126, VESK2_ERR_MODULE_NOT_FOUND, Failure, ModuleMissingError,
                   "The crypto module could not be found or bound.")
VESK2_OUTSIDE_CODE(127, TESSL_BIND_ENTRY_MISSING, Failure, ModuleMissingError,
                   "The code is not one of the library's.")
VESK2_OUTSIDE_CODE(1007, TESSL_ERR_NO_MEMORY, Failure, OutOfMemoryError,
                   "The code is not one of the library's.")
VESK2_OUTSIDE_CODE(16386, SPKI_ERR_NO_POOL, Failure, NotAuthorizedError,
                   "The code is not one of the library's.")

#ifdef VESK2_CODE_UNSET
#undef VESK2_CODE
#undef VESK2_CODE_UNSET
#endif
#ifdef VESK2_OUTSIDE_CODE_UNSET
#undef VESK2_OUTSIDE_CODE
#undef VESK2_OUTSIDE_CODE_UNSET
#endif
// clang-format on
