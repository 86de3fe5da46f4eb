/* SPDX-License-Identifier: Apache-2.0 */
/*
 * vesk2 -- proves a folder authentic against a signed manifest.
 *
 * The public C interface of libvesk2.so (Linux) and vesk2.dll (Windows;
 * import libraries vesk2.dll.a for MinGW and vesk2.lib for MSVC, see
 * docs/windows.md). Every function returns an unsigned
 * 32-bit result code (0 for success) unless stated otherwise; see
 * Vesk2ErrorMessage for the texts. Functions whose name ends in "A" take
 * UTF-8 text; the others take UTF-16 (char16_t) text. Tag texts are UTF-8
 * in both forms, in the plain S-expression form, for example
 * "(install (folder x))".
 *
 * Ownership: the caller releases what it receives with the matching
 * function: strings with Vesk2Free, FileItem lists with FreeFileItemList,
 * the library context with Vesk2FreeContext, manifest contexts with
 * DeleteManifestContext, certificate records with Vesk2CertFree and
 * revocation-list records with Vesk2CrlFree, failure records with
 * Vesk2FreeFailure(A). Static texts (messages,
 * version texts, the telemetry text) are never freed.
 *
 * Threads: a manifest context or record belongs to one thread at a time.
 * The telemetry record and the directory texts are process-wide and not
 * locked: callers serialize verifications, directory changes and telemetry
 * reads.
 */
#ifndef VESK2_H
#define VESK2_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
/* vesk2.dll exports exactly the names of its module definition file. */
#define VESK2_API
#elif defined(VESK2_BUILDING_LIBRARY)
#define VESK2_API __attribute__((visibility("default")))
#else
#define VESK2_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: the value is the index of the message text. */
enum Vesk2ErrorCode {
    VESK2_SUCCESS = 0,
    VESK2_FAILURE = 1,
    VESK2_ERR_INVALID_PARAM = 2,
    VESK2_ERR_MEM_ALLOC = 3,
    VESK2_ERR_STAT_FILE = 4,
    VESK2_ERR_FILE_NOT_FOUND = 5,
    VESK2_ERR_INVALID_DATA = 6,
    VESK2_ERR_FILE_OPEN = 7,
    VESK2_ERR_RESERVED8 = 8,
    VESK2_ERR_PARSE_FILE = 9,
    VESK2_ERR_READ_FILE = 10,
    VESK2_ERR_PRINCIPAL = 11,
    VESK2_ERR_INVALID_HASH = 12,
    VESK2_ERR_UNKNOWN_HASH_ID = 13,
    VESK2_ERR_MAX_BYTE_STRING = 14,
    VESK2_ERR_SIGNATURE_ID = 15,
    VESK2_ERR_HASH_ID = 16,
    VESK2_ERR_BIG_INT_BUFFER_SIZE = 17,
    VESK2_ERR_NOT_IMPLEMENTED = 18,
    VESK2_ERR_OPEN_MANIFEST_FILE = 19,
    VESK2_ERR_COMMAND_LINE_OPTION = 20,
    VESK2_ERR_SIGNATURE = 21,
    VESK2_ERR_HASH_MISMATCH = 22,
    VESK2_ERR_PRIVATE_KEY_TYPE = 23,
    VESK2_ERR_NOT_SUPPORTED = 24,
    VESK2_ERR_CREATE_DIR = 25,
    VESK2_ERR_FIND_DIR = 26,
    VESK2_ERR_SUB_COMMAND = 27,
    VESK2_ERR_UNEXPECTED_CHAR = 28,
    VESK2_ERR_INVALID_S_EXPRESSION = 29,
    VESK2_ERR_BUFFER_OVERFLOW = 30,
    VESK2_ERR_NOT_AUTHORIZED = 31,
    VESK2_ERR_HASH_MATCH = 32,
    VESK2_ERR_RANDOM_TOKEN = 33,
    VESK2_ERR_TIME_STAMP = 34,
    VESK2_ERR_AUTH_TAG_MISSING = 35,
    VESK2_ERR_SIGNING_CERT_ORDER = 36,
    VESK2_ERR_CONTAINING_DIR = 37,
    VESK2_ERR_PARAM_NULL = 38,
    VESK2_ERR_PARAM_NOT_NULL = 39,
    VESK2_ERR_ALL_USERS_DIR = 40,
    VESK2_ERROR_SUBJECT_FOUND = 41,
    VESK2_ERROR_FINDING_ISSUER = 42,
    VESK2_ERR_LOG_FILE_OPEN = 43,
    VESK2_ERR_ZERO_AUTH_MATCH = 44,
    VESK2_ERR_MULTI_AUTH_MATCH = 45,
    VESK2_ERR_ISSUER_SIGNER_MATCH = 46,
    VESK2_ERR_ISSUER_MISMATCH = 47,
    VESK2_ERR_PROPAGATE = 48,
    VESK2_ERR_NO_ISSUER_FOUND = 49,
    VESK2_ERR_SIGNER_AUTH_NARROWER = 50,
    VESK2_ERR_NOT_BEFORE = 51,
    VESK2_ERR_NOT_AFTER = 52,
    VESK2_ERR_NEEDS_MORE_SIGNING = 53,
    VESK2_ERR_ACL_ENTRY_NOT_FOUND = 54,
    VESK2_ERR_AUTH_NOT_SUBSET = 55,
    VESK2_ERR_MANIFEST_VERSION = 56,
    VESK2_ERR_MANIFEST_TYPE = 57,
    VESK2_ERR_NOT_BEFORE_AFTER = 58,
    VESK2_ERR_NO_REVOCATION_ACL = 59,
    VESK2_ERR_USER_INTERRUPT = 60,
    VESK2_ERR_NO_REVOCATION_SPEC = 61,
    VESK2_ERR_ACL_KEY_NOT_FOUND = 62,
    VESK2_ERR_AUTH_TAGS_ARE_EQUAL = 63,
    VESK2_ERR_INVALID_SEQUENCE = 64,
    VESK2_ERR_ALREADY_ISSUED_BY_KEY = 65,
    VESK2_ERR_CERT_REVOKED = 66,
    VESK2_ERR_NOT_GRANTED = 67,
    VESK2_ERR_KEY_REVOKED = 68,
    VESK2_ERR_NOT_IN_LIST = 69,
    VESK2_ERR_INVALID_REVOCATION_TAG = 70,
    VESK2_ERR_NOT_OBJECT_CERT = 71,
    VESK2_ERR_INVALID_PASSPHRASE = 72,
    VESK2_ERR_CRL_NOT_FOUND = 73,
    VESK2_ERR_EXTRA_FILES = 74,
    VESK2_ERR_FAILURE = 75,
    VESK2_ERR_WRITE_FILE = 76,
    VESK2_MAX_ERROR = 77
};

/* Vesk2Init when the crypto module cannot be bound (outside the table). */
#define VESK2_ERR_MODULE_NOT_FOUND 126u

/* A list item of names handed across the interface (48 bytes). */
typedef struct FileItem {
    char16_t* name;         /* the name, UTF-16; owned by the item */
    char16_t* reservedWide; /* NULL, or in the lists of a verification the path
                               as the manifest spells it (GetValidEntries);
                               freed with the item */
    char* nameUtf8;         /* the same name as UTF-8; owned by the item */
    char* reservedNarrow;   /* not set by the library; freed with the item */
    struct FileItem* next;  /* next item, NULL at the end */
    uint32_t size;          /* 48 */
    uint32_t isDirectory;   /* 1 for a folder entry, else 0 */
} FileItem;

/* The library context made by Vesk2Init: the caller's crypto handle. */
typedef struct Vesk2Context {
    uint64_t cryptoHandle;
} Vesk2Context;

/* A manifest context (opaque). */
typedef struct Vesk2ManifestContext Vesk2ManifestContext;

/* One certificate of a certificate file (96 bytes); a linked list whose
 * records share one parsed file. Released with Vesk2CertFree on the first
 * record. */
typedef struct Vesk2CertRecord {
    uint32_t size;      /* 96 */
    void* sequence;     /* the parsed file, owned by the list */
    int64_t notBefore;  /* seconds since 1970 UTC, 0 when absent */
    int64_t notAfter;   /* likewise */
    char* tag;          /* tag contents without "tag", or NULL */
    char* owner;        /* owner list contents without "owner", or NULL */
    uint8_t* publicKey; /* subject key (DER), or NULL */
    uint32_t publicKeyLength;
    char* signature;          /* printable (hash algorithm digest) of the signature */
    uint32_t signatureLength; /* without the terminating NUL */
    struct Vesk2CertRecord* next;
    uint32_t propagate;
} Vesk2CertRecord;

/* A revocation-list sequence (40 bytes). Released with Vesk2CrlFree. */
typedef struct Vesk2CrlRecord {
    uint32_t size;     /* 40 */
    void* sequence;    /* one reference held by the record */
    int64_t notBefore; /* validity of the sequence's certificate */
    int64_t notAfter;
    char* tag; /* tag contents without "tag" */
} Vesk2CrlRecord;

/* ---- Library frame ---------------------------------------------------- */

/* The static UTF-16 message of a result code: its symbolic name (for
 * example "VESK2_ERR_SIGNATURE"), "Success" for 0, "Failure" for 1 and a
 * sentence for 67. Codes outside 0..76 (126, 127, the trust engine's
 * codes, the crypto module's TESSL_ERR_* codes) give "VESK_UNKNOWN_ERROR".
 * Never fails; the text is static and never freed. */
VESK2_API const char16_t* Vesk2ErrorMessage(int32_t code);

/* The library's version as a number: 10100 for 1.1.0 (major * 10000 +
 * minor * 100 + patch), the version of the pkg-config file and the CMake
 * package and of vesk2.dll's version resource; the major is the SONAME's
 * (libvesk2.so.1). */
VESK2_API uint32_t Vesk2VersionNumber(void);

/* The build text "735", UTF-16 and UTF-8. Static: never freed. */
VESK2_API const char16_t* Vesk2VersionExtra(void);
VESK2_API const char* Vesk2VersionExtraA(void);

/* Releases a block the library handed out: the texts of Vesk2WideToAscii
 * and Vesk2AsciiToWide. NULL is accepted. Not for lists, contexts or
 * records, which have their own release functions. */
VESK2_API void Vesk2Free(void* block);

/* A new NUL-terminated UTF-8 copy of `length` UTF-16 units (0xFFFFFFFF: up
 * to the NUL); the length of the result in bytes goes to *outLength when
 * given. Ill-formed UTF-16 becomes U+FFFD. Released with Vesk2Free. NULL
 * for NULL input or when memory runs out; *outLength is then left
 * unchanged. */
VESK2_API char* Vesk2WideToAscii(const char16_t* text, uint32_t length, uint32_t* outLength);

/* The reverse of Vesk2WideToAscii: `length` counts bytes of UTF-8 input,
 * *outLength UTF-16 units of the result. Released with Vesk2Free; NULL for
 * NULL input or when memory runs out. */
VESK2_API char16_t* Vesk2AsciiToWide(const char* text, uint32_t length, uint32_t* outLength);

/* Returns at once; does nothing. */
VESK2_API void Vesk2DoNothing(void);

/* Frees a FileItem list handed out by the library (CertFind) or made by the
 * caller through it: every item with its texts. NULL is accepted. Returns
 * the number of items freed. Never for the four entry lists of a manifest
 * context, which the context owns. */
VESK2_API uint32_t FreeFileItemList(FileItem* first);

/* 1 when the path holds a folder part (a '/'; on Windows also a '\', which
 * on Linux is a character of a name), 0 for a bare file
 * name, which the certificate and revocation-list functions look up in the
 * store folders. An empty path or NULL gives 0; a path ending in a
 * separator gives 1 (it names no file, so it is not taken as a bare store
 * name). */
VESK2_API uint32_t CheckCustomPath(const char16_t* path);

/* ---- Initialization --------------------------------------------------- */

/* Makes a library context holding `cryptoHandle` (when `out` is not NULL),
 * clears the telemetry record and binds the crypto module. No other
 * function needs it first: the module is also bound at first use.
 * Returns VESK2_SUCCESS; VESK2_ERR_MEM_ALLOC when the context cannot be
 * made (nothing else is done); VESK2_ERR_MODULE_NOT_FOUND (126) when the
 * crypto module is found nowhere. The context made is the caller's even
 * with 126: release it with Vesk2FreeContext, after every record made with
 * it. */
VESK2_API uint32_t Vesk2Init(Vesk2Context** out, uint64_t cryptoHandle);

/* Frees a library context (NULL accepted) and clears the telemetry record.
 * Always VESK2_SUCCESS. */
VESK2_API uint32_t Vesk2FreeContext(Vesk2Context* context);

/* The process-wide telemetry record (one entry per verification since the
 * last Vesk2Init or Vesk2FreeContext) wrapped in braces; each call wraps it
 * once more. The text is owned by the library: never freed, valid until the
 * record next changes (Vesk2Init, Vesk2FreeContext, VerifyManifest,
 * Vesk2GetTelemetry). Not locked: callers serialize. */
VESK2_API const char* Vesk2GetTelemetry(void);

/* ---- Store directories ------------------------------------------------ */

/* Sets the per-user home directory (certificate store HOME/cert) or the
 * machine-wide global directory (ACL entries GLOBAL/acl, revocation lists
 * GLOBAL/cert) for the whole process; the text is copied. An empty text
 * resolves the directory afresh at its next use (VESK2_HOME or
 * VESK2_GLOBAL, else the platform's default). Returns VESK2_SUCCESS, or
 * 22 (the C library's EINVAL, equal in value to VESK2_ERR_HASH_MISMATCH)
 * for NULL or a text of 260 units or more (the directory text is then
 * emptied); the UTF-8 forms also
 * VESK2_ERR_MEM_ALLOC when the text cannot be converted (the directory is
 * then unchanged). Not locked: callers serialize directory changes with
 * verifications. */
VESK2_API uint32_t Vesk2HomeDirectory(const char16_t* folder);
VESK2_API uint32_t Vesk2HomeDirectoryA(const char* folder);
VESK2_API uint32_t Vesk2GlobalDirectory(const char16_t* folder);
VESK2_API uint32_t Vesk2GlobalDirectoryA(const char* folder);

/* ---- Manifest context ------------------------------------------------- */

/* Makes a manifest context for verifying `folder` against the signed
 * `manifest` for the authorization `tag`, a plain S-expression text such
 * as "(install (folder x))" that the library wraps in (tag ...). *out must
 * hold NULL on entry and stays NULL on every failure. Returns
 * VESK2_SUCCESS; VESK2_ERR_INVALID_PARAM for a non-NULL *out or a NULL
 * path or tag; VESK2_ERR_MEM_ALLOC; VESK2_ERR_INVALID_S_EXPRESSION or
 * VESK2_ERR_UNEXPECTED_CHAR for a tag text that does not parse. The paths
 * are copied. Released with DeleteManifestContext. A context belongs to
 * one thread at a time. */
VESK2_API uint32_t CreateManifestContext(Vesk2ManifestContext** out, const char16_t* folder,
                                         const char16_t* manifest, const char* tag);
VESK2_API uint32_t CreateManifestContextA(Vesk2ManifestContext** out, const char* folder,
                                          const char* manifest, const char* tag);

/* Frees a manifest context with everything it owns, its four entry lists
 * included (pointers to them must not be used afterwards). NULL is
 * accepted. */
VESK2_API void DeleteManifestContext(Vesk2ManifestContext* context);

/* Makes extra entries fail a verification with VESK2_ERR_EXTRA_FILES (74);
 * without it they are listed but the result is VESK2_SUCCESS. In a manifest
 * that signs folders, extra entries are looked for inside the signed
 * subfolders only, not in the top folder, unless CheckTopFolder was called.
 * Cannot be cleared. */
VESK2_API void FailOnExtraEntries(Vesk2ManifestContext* context);

/* A manifest that signs folders (its body's top lists at least one folder)
 * is checked, by default, folder by folder: the top folder itself is not
 * scanned, so entries beside the signed subfolders are neither checked nor
 * listed, whatever FailOnExtraEntries says. After this call the top folder
 * is scanned too: entries there that the manifest does not list (and that
 * are not ignored) are extra, and fail the verification with
 * FailOnExtraEntries. A manifest that signs only files has its top folder
 * scanned either way; CompareManifest is unaffected. Cannot be cleared.
 * NULL is ignored. */
VESK2_API void CheckTopFolder(Vesk2ManifestContext* context);

/* Refuses manifests that sign single files instead of a folder: their
 * verification gives VESK2_ERR_NOT_SUPPORTED (24). Cannot be cleared. */
VESK2_API void AllowOnlySignedFolders(Vesk2ManifestContext* context);

/* Lets VerifyManifest and CompareManifest hash the folder's files on up to
 * `count` worker threads (at most 256; more are taken as 256), which live
 * only for the duration of the call; one worker per file at most is
 * started. 0 or 1, the default, keeps all the work on the calling thread:
 * without this call the library starts no threads. Everything but the
 * hashing stays on the calling thread, in the same order: the four lists,
 * the result code, the log lines, the telemetry text and the progress
 * callback's calls (on the calling thread) are those of the
 * single-threaded verification. A comparison hashes no folder files and is
 * the same either way. Running out of memory on a worker ends the call with
 * VESK2_ERR_MEM_ALLOC as it would on one thread. NULL is ignored. */
VESK2_API void SetVerifyThreads(Vesk2ManifestContext* context, uint32_t count);

/* A second folder of ACL entries (*.acl) read beside GLOBAL/acl; copied.
 * NULL clears it. */
VESK2_API void SetExtraAclDirectory(Vesk2ManifestContext* context, const char16_t* folder);
VESK2_API void SetExtraAclDirectoryA(Vesk2ManifestContext* context, const char* folder);

/* Replaces the names that every check leaves out (relative to the folder,
 * for example "logs" or "sub\name", compared without regard to ASCII
 * case) with copies of the names of the caller's list; the list stays the
 * caller's. */
VESK2_API void SetIgnoredEntries(Vesk2ManifestContext* context, const FileItem* list);

/* Adds one name to the ignored names (copied); NULL is ignored. */
VESK2_API void AddIgnoredEntry(Vesk2ManifestContext* context, const char16_t* name);
VESK2_API void AddIgnoredEntryA(Vesk2ManifestContext* context, const char* name);

/* Reads and proves the manifest (its content hash, signatures, the chain
 * reduced against the ACL for the context's tag, the revocation lists it
 * carries and those of the store, which it may update), then checks the
 * folder against its body and fills the four entry lists. `notBefore` and
 * `notAfter` (seconds since 1970 UTC, 0 = not given) bound the period in
 * which the chain must be valid besides the time of signing.
 * Returns VESK2_SUCCESS (extra entries are then listed but allowed unless
 * FailOnExtraEntries was called); VESK2_ERR_HASH_MISMATCH (22) when some
 * file or folder is invalid; VESK2_ERR_FILE_NOT_FOUND (5) when some are
 * missing and none invalid; VESK2_ERR_EXTRA_FILES (74) for extra entries
 * only with FailOnExtraEntries; VESK2_ERR_NOT_SUPPORTED (24) with
 * AllowOnlySignedFolders for a manifest of single files. A manifest that
 * cannot be read or proven leaves the lists of an earlier verification in
 * place and returns its code: VESK2_ERR_OPEN_MANIFEST_FILE (19, missing,
 * unreadable or over 32 MiB), VESK2_ERR_INVALID_DATA or
 * VESK2_ERR_FILE_OPEN (6, 7: malformed), VESK2_ERR_MANIFEST_VERSION (56),
 * VESK2_ERR_MANIFEST_TYPE (57), VESK2_ERR_HASH_MATCH (32, content hash),
 * VESK2_ERR_SIGNATURE (21), VESK2_ERR_NOT_AUTHORIZED (31) or
 * VESK2_ERR_NOT_GRANTED (67) when the signer is not authorized,
 * VESK2_ERR_SIGNING_CERT_ORDER (36), VESK2_ERR_CERT_REVOKED (66),
 * VESK2_ERR_CRL_NOT_FOUND (73), VESK2_ERR_ACL_ENTRY_NOT_FOUND (54), the
 * readers' codes and the trust engine's. A body that does not parse
 * (VESK2_ERR_PARSE_FILE and others) empties the lists; in a manifest of
 * version 1 1, which declares each file's size in bytes as its entry's
 * second atom (docs/manifest-format.md), that includes a second atom that
 * is not a decimal numeral (VESK2_ERR_PARSE_FILE), and a file of another
 * size than declared is invalid without being read. VESK2_ERR_MEM_ALLOC
 * when memory runs out. Appends an entry to the telemetry record. */
VESK2_API uint32_t VerifyManifest(Vesk2ManifestContext* context, int64_t notBefore,
                                  int64_t notAfter);

/* Compares the context's manifest with a second manifest, without
 * authorization, adding to the four lists with paths relative to the
 * folder: missing = only in the context's manifest, extra = only in the
 * second, invalid = in both with different digests. Returns VESK2_SUCCESS,
 * VESK2_ERR_HASH_MISMATCH, VESK2_ERR_FILE_NOT_FOUND or
 * VESK2_ERR_EXTRA_FILES as VerifyManifest does (the two options do not
 * apply), or the code of a manifest that cannot be read. */
VESK2_API uint32_t CompareManifest(Vesk2ManifestContext* context, const char16_t* manifest);
VESK2_API uint32_t CompareManifestA(Vesk2ManifestContext* context, const char* manifest);

/* The manifest's time of signing, seconds since 1970 UTC; 0 before any
 * manifest was read. */
VESK2_API int64_t GetTimeOfSigning(Vesk2ManifestContext* context);

/* The four outcome lists of the last verification (or the accumulated
 * comparisons): paths under the folder (relative to it for a comparison),
 * isDirectory 1 for a folder, each list in the reverse order of checking.
 * A missing subfolder may appear twice in the invalid list. NULL when
 * empty. Owned by the context: never
 * freed by the caller; valid until the next verification or comparison on
 * it, or its deletion. A name on disk that is not UTF-8 comes in `name` with
 * each byte that is not as the unit 0xDC00 + byte (U+DC80..U+DCFF), a path
 * that opens the same entry again (as a folder path given with such units
 * does); its `nameUtf8` holds U+FFFD there.
 * Names match without regard to ASCII letter case. On Linux, whose names
 * differ by case, every entry found on disk (valid, invalid, extra) is named
 * as it is on disk: the file that was opened and hashed, or the folder that
 * was listed. When that spelling differs from the manifest's (the name, or
 * a folder's above it, matched only without regard to case), `reservedWide`
 * holds the path as the manifest spells it (UTF-16, the library's block,
 * freed with the item); otherwise it is NULL. On Windows the entries keep
 * the manifest's spelling, which opens the same file, and `reservedWide` is
 * NULL. A missing entry is named as the manifest spells it. */
VESK2_API FileItem* GetValidEntries(Vesk2ManifestContext* context);
VESK2_API FileItem* GetInvalidEntries(Vesk2ManifestContext* context);
VESK2_API FileItem* GetMissingEntries(Vesk2ManifestContext* context);
VESK2_API FileItem* GetExtraEntries(Vesk2ManifestContext* context);

/* The progress of a verification: called by VerifyManifest on the thread
 * that verifies, after each file it has checked (between files, never
 * during one), with the number of files and of their bytes checked so far
 * in this verification. The callback must not call into the context. */
typedef void (*Vesk2ProgressCallback)(void* user, uint64_t filesDone, uint64_t bytesDone);
/* Sets the context's progress callback and the pointer handed to it (a
 * null callback clears it); kept for every later VerifyManifest on the
 * context. 0, or 2 (VESK2_ERR_INVALID_PARAM) for a null context. */
VESK2_API uint32_t SetProgressCallback(Vesk2ManifestContext* context,
                                       Vesk2ProgressCallback callback, void* user);

/* ---- Certificates and revocation lists -------------------------------- */

/* Reads a certificate file (a bare name: HOME/cert/NAME.cert; a path: as
 * given, ".cert" added when its extension differs) into a list of records,
 * one per certificate in file order, linked by `next`; the Ctx forms keep
 * `context` for the records' crypto calls (free the records before it).
 * *out gets NULL for a file without certificates. Returns VESK2_SUCCESS;
 * VESK2_ERR_PARAM_NULL (38) for a NULL path or out; VESK2_ERR_INVALID_PARAM
 * for an empty path; VESK2_ERR_FILE_OPEN (7) when the file cannot be
 * opened or read; the readers' codes (VESK2_ERR_INVALID_DATA and others)
 * for a malformed file; VESK2_ERR_MEM_ALLOC.
 * Ownership: release the list with Vesk2CertFree on the FIRST record only;
 * it frees every record of the list, their texts (tag, owner, publicKey,
 * signature) and the parsed file they share. Never free a later record,
 * never use any record afterwards. */
VESK2_API uint32_t Vesk2CertRead(Vesk2CertRecord** out, const char16_t* path);
VESK2_API uint32_t Vesk2CertReadA(Vesk2CertRecord** out, const char* path);
VESK2_API uint32_t Vesk2CertReadCtx(Vesk2CertRecord** out, const char16_t* path,
                                    Vesk2Context* context);
VESK2_API uint32_t Vesk2CertReadCtxA(Vesk2CertRecord** out, const char* path,
                                     Vesk2Context* context);

/* Frees a whole certificate record list, given its first record:
 * VESK2_ERR_PARAM_NULL (38) for NULL, else VESK2_SUCCESS. */
VESK2_API uint32_t Vesk2CertFree(Vesk2CertRecord* first);

/* Verifies the chain of the record's file for the tag text: every
 * signature, the revocation status of every certificate against the stored
 * revocation lists, and the chain's authorization through the ACL. With
 * times given the chain must be valid at some time between them; with none
 * no period is checked (unlike VerifyManifest, there is no time of
 * signing). Returns VESK2_SUCCESS; VESK2_ERR_PARAM_NULL for a NULL record;
 * the tag parser's codes; VESK2_ERR_INVALID_SEQUENCE (64) for an empty or
 * malformed chain; VESK2_ERR_SIGNATURE (21); VESK2_ERR_CERT_REVOKED
 * (66); VESK2_ERR_CRL_NOT_FOUND (73) when a list a certificate names is not
 * stored; VESK2_ERR_ACL_ENTRY_NOT_FOUND (54); VESK2_ERR_NOT_AUTHORIZED
 * (31), VESK2_ERR_NOT_GRANTED (67) and the trust engine's codes;
 * VESK2_ERR_MEM_ALLOC. */
VESK2_API uint32_t Vesk2CertVerify(const Vesk2CertRecord* record, const char* tag,
                                   int64_t notBefore, int64_t notAfter);

/* Vesk2CertVerify on a certificate file, found as Vesk2CertRead finds it;
 * also the codes of reading it (VESK2_ERR_PARAM_NULL for a NULL path). */
VESK2_API uint32_t Vesk2CertVerifyFile(const char16_t* path, const char* tag, int64_t notBefore,
                                       int64_t notAfter);
VESK2_API uint32_t Vesk2CertVerifyFileA(const char* path, const char* tag, int64_t notBefore,
                                        int64_t notAfter);

/* Bare names of the "*.cert" files of a folder (NULL: the home store
 * HOME/cert), in listing order; NULL when the folder cannot be listed or
 * holds none. Released with FreeFileItemList. */
VESK2_API FileItem* CertFind(const char16_t* folder);
VESK2_API FileItem* CertFindA(const char* folder);

/* Reads a revocation-list sequence (the list, the certificate that vouches
 * for it, the authority's signature) from a path, or a bare name from
 * GLOBAL/cert/NAME.crl; a path where no file lies is tried in the global
 * store under its file name; a file of the global store that another
 * user could change is passed over, as everywhere in the store. Sets *out
 * to NULL first. Returns VESK2_SUCCESS; VESK2_ERR_PARAM_NULL (38) for a
 * NULL path or out; VESK2_ERR_FILE_NOT_FOUND (5) when found nowhere
 * readable; the readers' codes for
 * a malformed list; VESK2_ERR_MEM_ALLOC. Released with Vesk2CrlFree. */
VESK2_API uint32_t Vesk2CrlRead(Vesk2CrlRecord** out, const char16_t* path, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlReadA(Vesk2CrlRecord** out, const char* path, Vesk2Context* context);

/* Finds the stored revocation list of a tag text such as
 * "(revoke updates)". Sets *out to NULL first. Returns VESK2_SUCCESS;
 * VESK2_ERR_PARAM_NULL for a NULL out; VESK2_ERR_ACL_ENTRY_NOT_FOUND (54)
 * when none is stored; the tag parser's and readers' codes;
 * VESK2_ERR_MEM_ALLOC. Released with Vesk2CrlFree. */
VESK2_API uint32_t Vesk2CrlFindA(Vesk2CrlRecord** out, const char* tag, Vesk2Context* context);

/* Frees a revocation-list record (NULL accepted); VESK2_SUCCESS. */
VESK2_API uint32_t Vesk2CrlFree(Vesk2CrlRecord* record);

/* Verifies a revocation list: with a tag text the record's tag must be
 * exactly that text, byte for byte (NULL skips the test); an ACL entry
 * with the list's tag must name its issuer and the signature must verify;
 * with both times given the list must be valid at some time between them
 * (one time alone checks no period). Returns VESK2_SUCCESS;
 * VESK2_ERR_PARAM_NULL; VESK2_ERR_AUTH_TAG_MISSING (35) for a record
 * without a tag; VESK2_ERR_NOT_AUTHORIZED (31) for another tag;
 * VESK2_ERR_ACL_ENTRY_NOT_FOUND (54); VESK2_ERR_SIGNATURE (21) and the
 * signature's codes; VESK2_ERR_NOT_AFTER (52) when the list begins after
 * notAfter; VESK2_ERR_NOT_BEFORE (51) when it ends before notBefore;
 * VESK2_ERR_MEM_ALLOC. */
VESK2_API uint32_t Vesk2CrlVerify(const Vesk2CrlRecord* record, const char* tag, int64_t notBefore,
                                  int64_t notAfter);

/* Vesk2CrlRead, Vesk2CrlVerify and Vesk2CrlFree in one: the first failure
 * of either. */
VESK2_API uint32_t Vesk2CrlVerifyFile(const char16_t* path, const char* tag, int64_t notBefore,
                                      int64_t notAfter, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlVerifyFileA(const char* path, const char* tag, int64_t notBefore,
                                       int64_t notAfter, Vesk2Context* context);

/* Offers every "*.crl" of a folder to the revocation-list store: a list
 * that verifies against the ACL replaces the stored list of its tag when
 * that one is missing, or when the offered one's not-before lies strictly
 * after the stored one's (and no later than now) and its not-after is at
 * or after the stored one's; a list of the same not-before never replaces
 * the stored one, so offering the stored list again leaves its file alone.
 * Returns VESK2_SUCCESS also when nothing was replaced and when no ACL
 * entry exists (nothing is then done); VESK2_ERR_FILE_NOT_FOUND (5) when
 * the folder holds no "*.crl"; VESK2_ERR_CRL_NOT_FOUND (73) when none
 * parses; VESK2_ERR_MEM_ALLOC. Vesk2ImportCrls is the same without a
 * library context. Not locked against verifications of the same process:
 * callers serialize. */
VESK2_API uint32_t Vesk2CrlImport(const char16_t* folder, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlImportA(const char* folder, Vesk2Context* context);
VESK2_API uint32_t Vesk2ImportCrls(const char16_t* folder);
VESK2_API uint32_t Vesk2ImportCrlsA(const char* folder);

/* What an import did with one offered list (Vesk2CrlOffer.outcome). */
enum Vesk2CrlOutcome {
    VESK2_CRL_WRITTEN = 1,        /* stored: the store held no list of its tag, or it replaced it */
    VESK2_CRL_KEPT_NEWER = 2,     /* the stored list of its tag was issued no earlier: kept */
    VESK2_CRL_KEPT_LONGER = 3,    /* the stored list is kept: this one does not outlast it, is
                                     not yet valid or has a bound that does not read */
    VESK2_CRL_KEPT_OTHER_TAG = 4, /* its store file holds the list of another tag, kept */
    VESK2_CRL_UNREADABLE = 5,     /* the file does not read as a list (`code`) */
    VESK2_CRL_UNTRUSTED = 6,      /* no ACL entry lets its issuer sign lists of its tag, or
                                     its signature does not verify (`code`) */
    VESK2_CRL_NOT_STORED = 7      /* verified, not written (`code`: a tag with no store file
                                     name, a busy store, a list too large, a failed write) */
};

/* One offered list of an import: Vesk2CrlOffer with UTF-16 texts,
 * Vesk2CrlOfferA with UTF-8; the tag is UTF-8 in both. */
#define VESK2_CRL_OFFER_FIELDS(TEXT)                                               \
    uint32_t size;            /* sizeof the record */                              \
    uint32_t outcome;         /* enum Vesk2CrlOutcome */                           \
    uint32_t code;            /* why it was not stored (UNREADABLE, UNTRUSTED,     \
                                 NOT_STORED), else 0 */                            \
    const TEXT* file;         /* its file name in the folder */                    \
    const char* tag;          /* its tag's contents without "tag", or NULL */      \
    int64_t notBefore;        /* its validity, 0 when not given */                 \
    int64_t notAfter;                                                              \
    int64_t storedNotBefore;  /* the stored list kept (KEPT_NEWER, KEPT_LONGER), \
                                 else 0 */                                         \
    int64_t storedNotAfter;

typedef struct Vesk2CrlOffer {
    VESK2_CRL_OFFER_FIELDS(char16_t)
} Vesk2CrlOffer;

typedef struct Vesk2CrlOfferA {
    VESK2_CRL_OFFER_FIELDS(char)
} Vesk2CrlOfferA;

typedef void (*Vesk2CrlOfferCallback)(void* user, const Vesk2CrlOffer* offer);
typedef void (*Vesk2CrlOfferCallbackA)(void* user, const Vesk2CrlOfferA* offer);

/* Vesk2CrlImport(A), telling what became of each "*.crl" of the folder:
 * once the store is updated, `callback` (which may be NULL) receives one
 * record per file, in the order of the file names (UTF-16 units), on the
 * calling thread; the record and its texts are valid only during the
 * call, and the callback may call the library. Returns as
 * Vesk2CrlImport(A), and sets the thread's account as it does. When no
 * ACL entry exists nothing is stored and every list that reads is
 * UNTRUSTED with the ACL's code; memory that runs out for the records is
 * VESK2_ERR_MEM_ALLOC, and the callback is then not called. */
VESK2_API uint32_t Vesk2CrlImportReport(const char16_t* folder, Vesk2Context* context,
                                        Vesk2CrlOfferCallback callback, void* user);
VESK2_API uint32_t Vesk2CrlImportReportA(const char* folder, Vesk2Context* context,
                                         Vesk2CrlOfferCallbackA callback, void* user);

/* ---- Why a call failed ------------------------------------------------ */

/* The cause of a failure, a closed list: a record's `cause` holds one of
 * these, and a later version adds none without a new record size. The
 * fields of the record that a cause sets are named after it; the others
 * are 0, -1 (`position`) or NULL. docs/failures.md has the table. */
enum Vesk2Cause {
    VESK2_CAUSE_NONE = 0,              /* the call succeeded */
    VESK2_CAUSE_OUT_OF_MEMORY = 1,     /* code 3; nothing else is told */
    VESK2_CAUSE_INVALID_ARGUMENT = 2,  /* a NULL, empty or malformed argument */
    VESK2_CAUSE_OTHER = 3,             /* no more precise cause: see `code` */
    /* The manifest file (`path`). */
    VESK2_CAUSE_MANIFEST_MISSING = 10,    /* no file at `path` */
    VESK2_CAUSE_MANIFEST_UNREADABLE = 11, /* it exists and cannot be read */
    VESK2_CAUSE_MANIFEST_EMPTY = 12,      /* it holds no byte */
    VESK2_CAUSE_MANIFEST_TOO_LARGE = 13,  /* `fileSize` over `sizeLimit` */
    VESK2_CAUSE_MANIFEST_MALFORMED = 14,  /* it does not read as a manifest */
    VESK2_CAUSE_MANIFEST_VERSION = 15,    /* a version this library does not read */
    VESK2_CAUSE_MANIFEST_TYPE = 16,       /* a type other than "plain" */
    VESK2_CAUSE_BODY_MALFORMED = 17,      /* the body does not parse */
    VESK2_CAUSE_CONTENT_HASH = 18,        /* changed after signing */
    VESK2_CAUSE_SIGNATURE = 19,           /* the signature over certificate `position` */
    VESK2_CAUSE_FILES_ONLY_REFUSED = 20,  /* AllowOnlySignedFolders and a files manifest */
    /* The chain of certificates (`position`, `subjectKeyHash`, ...). */
    VESK2_CAUSE_TAG_NOT_GRANTED = 30,      /* `requestedTag` is not within `grantedTag` */
    VESK2_CAUSE_CERT_EXPIRED = 31,         /* no longer valid at the instant `checkedFrom` */
    VESK2_CAUSE_CERT_NOT_YET_VALID = 32,   /* not yet valid at the instant `checkedFrom` */
    VESK2_CAUSE_CERT_OUTSIDE_PERIOD = 33,  /* not valid at any time of the period checked */
    VESK2_CAUSE_UNTRUSTED_ROOT = 34,       /* no ACL entry trusts `issuerKeyHash` */
    VESK2_CAUSE_BROKEN_DELEGATION = 35,    /* certificate `position` does not pass authority on */
    VESK2_CAUSE_THRESHOLD_NOT_MET = 36,    /* `thresholdMet` of `thresholdNeeded` signers */
    VESK2_CAUSE_CHAIN_ORDER = 37,          /* the certificates are not in chain order */
    VESK2_CAUSE_CHAIN_MALFORMED = 38,      /* an empty or malformed chain */
    /* Revocation (`crlTag`). */
    VESK2_CAUSE_CERT_REVOKED = 40,       /* certificate `position` revoked by `crlTag` */
    VESK2_CAUSE_CRL_MISSING = 41,        /* certificate `position` needs `crlTag`; none found */
    VESK2_CAUSE_CRL_NOT_VALID = 42,      /* list `crlTag` (`certNotBefore`..`certNotAfter`)
                                            not valid at `checkedFrom`..`checkedUntil` */
    VESK2_CAUSE_CRL_WRONG_TAG = 43,      /* list `crlTag` is not `requestedTag` */
    VESK2_CAUSE_CRL_NOT_AUTHORIZED = 44, /* no ACL entry grants authority over `crlTag` */
    VESK2_CAUSE_CRL_SIGNATURE = 45,      /* the list's signature does not verify */
    /* The stores (`storePath`, `storeReason`). */
    VESK2_CAUSE_STORE_MISSING = 50,   /* the store folder does not exist */
    VESK2_CAUSE_NO_ACL_ENTRIES = 51,  /* no *.acl entry could be read from `storePath` */
    VESK2_CAUSE_STORE_REFUSED = 52,   /* `storePath` passed over for `storeReason` */
    /* Certificate and revocation-list files (`path`). */
    VESK2_CAUSE_FILE_MISSING = 60,
    VESK2_CAUSE_FILE_UNREADABLE = 61,
    VESK2_CAUSE_FILE_MALFORMED = 62,
    /* The folder (`path`) against the manifest's body. */
    VESK2_CAUSE_FOLDER_MISSING = 70,   /* the folder does not exist */
    VESK2_CAUSE_NOT_A_FOLDER = 71,     /* `path` is not a folder */
    VESK2_CAUSE_ENTRIES_DIFFER = 72,   /* code 22: some entry changed or unreadable */
    VESK2_CAUSE_ENTRIES_MISSING = 73,  /* code 5: some entry missing, none changed */
    VESK2_CAUSE_EXTRA_ENTRIES = 74,    /* code 74: extra entries with FailOnExtraEntries */
    VESK2_CAUSE_OTHER_FOLDER = 75      /* no entry intact: a manifest of another folder */
};

/* Why a store folder or file was passed over (`storeReason`). */
enum Vesk2StoreReason {
    VESK2_STORE_OK = 0,
    VESK2_STORE_MISSING = 1,            /* does not exist */
    VESK2_STORE_NOT_A_FOLDER = 2,       /* exists, is not a folder */
    VESK2_STORE_WRITABLE_BY_OTHERS = 3, /* group or others may write it */
    VESK2_STORE_WRONG_OWNER = 4,        /* owned by neither root nor the caller */
    VESK2_STORE_NOT_REGULAR = 5,        /* a file that is not a regular file */
    VESK2_STORE_EMPTY = 6,              /* holds no entry of the kind needed */
    VESK2_STORE_UNREADABLE = 7          /* cannot be listed or read */
};

/* How the entry `entry` differed (`entryKind`). */
enum Vesk2EntryKind {
    VESK2_ENTRY_NONE = 0,
    VESK2_ENTRY_CHANGED = 1,    /* its digest is not the signed one */
    VESK2_ENTRY_MISSING = 2,    /* listed, not on disk */
    VESK2_ENTRY_EXTRA = 3,      /* on disk, not listed */
    VESK2_ENTRY_UNREADABLE = 4  /* on disk, cannot be read or listed */
};

/* The account of a failed call. Vesk2Failure holds its texts as UTF-16,
 * Vesk2FailureA the same record with UTF-8 texts; tags and key hashes are
 * UTF-8 (ASCII for hashes) in both, as everywhere in this interface. Each
 * record is one block: released with Vesk2FreeFailure / Vesk2FreeFailureA,
 * texts included. Times are seconds since 1970 UTC, 0 when not given. */
#define VESK2_FAILURE_FIELDS(TEXT)                                                    \
    uint32_t size;           /* sizeof the record */                                 \
    uint32_t code;           /* the result code the call returned */                 \
    uint32_t cause;          /* enum Vesk2Cause */                                   \
    int32_t position;        /* certificate concerned: 0 the object certificate of a \
                                manifest, 1 the first of the chain (the signing      \
                                certificate, or a file's first); -1 none */          \
    const TEXT* sentence;    /* one English sentence, never NULL */                  \
    const char* subjectKeyHash; /* "sha256:<hex>" of its subject, or NULL */         \
    const char* issuerKeyHash;  /* of its issuer (the root's key for an untrusted   \
                                   root), or NULL */                                 \
    int64_t certNotBefore;   /* its validity (a list's, for the CRL causes) */       \
    int64_t certNotAfter;                                                            \
    int64_t checkedFrom;     /* the instant or period checked against; an instant    \
                                (the time of signing) has both equal */              \
    int64_t checkedUntil;                                                            \
    const char* requestedTag; /* the tag asked for, or NULL */                       \
    const char* grantedTag;   /* the tag the chain grants, or NULL */                \
    const char* crlTag;       /* the revoking or required list's tag, or NULL */     \
    const TEXT* path;         /* the manifest, folder or file concerned, or NULL */  \
    const TEXT* storePath;    /* the store folder or file concerned, or NULL */      \
    uint32_t storeReason;     /* enum Vesk2StoreReason */                            \
    uint32_t entryKind;       /* enum Vesk2EntryKind of `entry` */                   \
    const TEXT* entry;        /* the first entry that differed, in the order of the  \
                                 check, relative to the folder; or NULL */           \
    uint64_t changedCount;    /* entries changed, missing, extra, unreadable */      \
    uint64_t missingCount;                                                           \
    uint64_t extraCount;                                                             \
    uint64_t unreadableCount;                                                        \
    uint64_t fileSize;        /* the size of `path` (MANIFEST_TOO_LARGE) */          \
    uint64_t sizeLimit;       /* the reader's limit (MANIFEST_TOO_LARGE) */          \
    uint32_t thresholdNeeded; /* k of a k-of-n subject */                            \
    uint32_t thresholdMet;    /* how many of its n verified */

typedef struct Vesk2Failure {
    VESK2_FAILURE_FIELDS(char16_t)
} Vesk2Failure;

typedef struct Vesk2FailureA {
    VESK2_FAILURE_FIELDS(char)
} Vesk2FailureA;

/* The account of the last VerifyManifest or CompareManifest(A) on the
 * context, made for the caller. Sets *out to NULL first. Returns
 * VESK2_SUCCESS with *out NULL when that call succeeded or none was made
 * (there is no account), VESK2_SUCCESS with a record otherwise;
 * VESK2_ERR_PARAM_NULL for a NULL context or out; VESK2_ERR_MEM_ALLOC when
 * the record cannot be made (the account stays; ask again). The account
 * belongs to the context, is replaced by its next verification or
 * comparison and never changed by hashing workers. The record is the
 * caller's: release it with Vesk2FreeFailure(A). */
VESK2_API uint32_t Vesk2ManifestFailure(Vesk2ManifestContext* context, Vesk2Failure** out);
VESK2_API uint32_t Vesk2ManifestFailureA(Vesk2ManifestContext* context, Vesk2FailureA** out);

/* The account of the last call on this thread of an export without a
 * manifest context: CreateManifestContext(A), the Vesk2Cert* and Vesk2Crl*
 * functions, Vesk2ImportCrls(A). Each of them replaces it (a success
 * clears it); other exports leave it. Returns as Vesk2ManifestFailure
 * (VESK2_SUCCESS with *out NULL: no account). */
VESK2_API uint32_t Vesk2LastFailure(Vesk2Failure** out);
VESK2_API uint32_t Vesk2LastFailureA(Vesk2FailureA** out);

/* Releases a record of the two functions above with its texts; NULL is
 * accepted. */
VESK2_API void Vesk2FreeFailure(Vesk2Failure* record);
VESK2_API void Vesk2FreeFailureA(Vesk2FailureA* record);

/* The static symbolic name of a cause ("VESK2_CAUSE_CERT_REVOKED");
 * "VESK2_CAUSE_UNKNOWN" for a value outside the enumeration. Never freed. */
VESK2_API const char16_t* Vesk2CauseName(uint32_t cause);
VESK2_API const char* Vesk2CauseNameA(uint32_t cause);

/* ---- Log sink --------------------------------------------------------- */

/* Receives one log line of the library: its level (1 fatal .. 6 verbose;
 * the library's own lines are 5), the name of the function that wrote it
 * and its text, without time stamp or line break. The texts are valid only
 * during the call. Called on the thread that called the export that
 * logged, never on a hashing worker, in the order of a single-threaded
 * run. The callback must not call Vesk2SetLogSink(A); lines it causes
 * itself are not handed to it. */
typedef void (*Vesk2LogSink)(void* user, int32_t level, const char16_t* function,
                             const char16_t* text);
typedef void (*Vesk2LogSinkA)(void* user, int32_t level, const char* function, const char* text);

/* Sets the process's one log sink, replacing the one before (of either
 * form), for every line of level 1 to `maxLevel`; a NULL callback clears
 * it. Needs no registry and no log file; the file log is unchanged. When
 * it returns, the sink before is no longer called and no call to it is
 * running on another thread. Returns VESK2_SUCCESS, or
 * VESK2_ERR_NOT_SUPPORTED (24) when called from a sink's callback (nothing
 * is changed). */
VESK2_API uint32_t Vesk2SetLogSink(Vesk2LogSink callback, void* user, int32_t maxLevel);
VESK2_API uint32_t Vesk2SetLogSinkA(Vesk2LogSinkA callback, void* user, int32_t maxLevel);

#ifdef __cplusplus
}
#endif

#endif /* VESK2_H */
