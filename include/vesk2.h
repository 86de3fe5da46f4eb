/*
 * vesk2 -- proves a folder authentic against a signed manifest.
 *
 * The public C interface of libvesk2.so. Every function returns an unsigned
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
 * revocation-list records with Vesk2CrlFree. Static texts (messages,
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

#if defined(VESK2_BUILDING_LIBRARY)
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
    char16_t* reservedWide; /* not set by the library; freed with the item */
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

/* The static message of a code; "VESK_UNKNOWN_ERROR" outside 0..76. */
VESK2_API const char16_t* Vesk2ErrorMessage(int32_t code);
/* The library's version as MAJOR * 10000 + MINOR * 100 + PATCH: 10100 for
 * 1.1.0, the version of the pkg-config file, the CMake package and the
 * SONAME's major (libvesk2.so.1). */
VESK2_API uint32_t Vesk2VersionNumber(void);
/* Static "735"; never freed. */
VESK2_API const char16_t* Vesk2VersionExtra(void);
VESK2_API const char* Vesk2VersionExtraA(void);
/* Releases a block the library handed out (NULL accepted). */
VESK2_API void Vesk2Free(void* block);
/* New NUL-terminated UTF-8 copy of `length` UTF-16 units (0xFFFFFFFF: up to
 * the NUL); the length of the result goes to *outLength when given.
 * Released with Vesk2Free. NULL for NULL input or when memory runs out;
 * *outLength is then left unchanged. */
VESK2_API char* Vesk2WideToAscii(const char16_t* text, uint32_t length, uint32_t* outLength);
/* The reverse direction; the length is counted in UTF-16 units. */
VESK2_API char16_t* Vesk2AsciiToWide(const char* text, uint32_t length, uint32_t* outLength);
VESK2_API void Vesk2DoNothing(void);
/* Frees a FileItem list (NULL accepted); returns the number of items. */
VESK2_API uint32_t FreeFileItemList(FileItem* first);
/* 1 when the path holds a folder part ('/' or '\'), 0 for a bare file name.
 * An empty path or NULL gives 0; a path ending in a separator gives 1 (it
 * names no file, so it is not taken as a bare store name). */
VESK2_API uint32_t CheckCustomPath(const char16_t* path);

/* ---- Initialization --------------------------------------------------- */

/* Makes a library context (when `out` is not NULL), clears the telemetry
 * record and binds the crypto module: 0, 3, or 126. */
VESK2_API uint32_t Vesk2Init(Vesk2Context** out, uint64_t cryptoHandle);
/* Frees the context (NULL accepted) and clears the telemetry record; 0. */
VESK2_API uint32_t Vesk2FreeContext(Vesk2Context* context);
/* The telemetry record wrapped in braces; owned by the library, valid until
 * the record next changes. */
VESK2_API const char* Vesk2GetTelemetry(void);

/* ---- Store directories ------------------------------------------------ */

/* Sets the per-user home or machine-wide global directory: 0, or 22 for
 * NULL or a text of 260 units or more (the text is then emptied). An empty
 * text resolves the directory afresh at its next use. */
VESK2_API uint32_t Vesk2HomeDirectory(const char16_t* folder);
VESK2_API uint32_t Vesk2HomeDirectoryA(const char* folder);
VESK2_API uint32_t Vesk2GlobalDirectory(const char16_t* folder);
VESK2_API uint32_t Vesk2GlobalDirectoryA(const char* folder);

/* ---- Manifest context ------------------------------------------------- */

/* *out must hold NULL on entry. Released with DeleteManifestContext. */
VESK2_API uint32_t CreateManifestContext(Vesk2ManifestContext** out, const char16_t* folder,
                                         const char16_t* manifest, const char* tag);
VESK2_API uint32_t CreateManifestContextA(Vesk2ManifestContext** out, const char* folder,
                                          const char* manifest, const char* tag);
VESK2_API void DeleteManifestContext(Vesk2ManifestContext* context);
VESK2_API void FailOnExtraEntries(Vesk2ManifestContext* context);
VESK2_API void AllowOnlySignedFolders(Vesk2ManifestContext* context);
VESK2_API void SetExtraAclDirectory(Vesk2ManifestContext* context, const char16_t* folder);
VESK2_API void SetExtraAclDirectoryA(Vesk2ManifestContext* context, const char* folder);
/* Copies the names of the caller's list; the list stays the caller's. */
VESK2_API void SetIgnoredEntries(Vesk2ManifestContext* context, const FileItem* list);
VESK2_API void AddIgnoredEntry(Vesk2ManifestContext* context, const char16_t* name);
VESK2_API void AddIgnoredEntryA(Vesk2ManifestContext* context, const char* name);
/* Times are seconds since 1970 UTC; 0 means not given. */
VESK2_API uint32_t VerifyManifest(Vesk2ManifestContext* context, int64_t notBefore,
                                  int64_t notAfter);
VESK2_API uint32_t CompareManifest(Vesk2ManifestContext* context, const char16_t* manifest);
VESK2_API uint32_t CompareManifestA(Vesk2ManifestContext* context, const char* manifest);
VESK2_API int64_t GetTimeOfSigning(Vesk2ManifestContext* context);
/* The lists stay owned by the context: valid until the next verification
 * or comparison on it, or its deletion. */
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

VESK2_API uint32_t Vesk2CertRead(Vesk2CertRecord** out, const char16_t* path);
VESK2_API uint32_t Vesk2CertReadA(Vesk2CertRecord** out, const char* path);
VESK2_API uint32_t Vesk2CertReadCtx(Vesk2CertRecord** out, const char16_t* path,
                                    Vesk2Context* context);
VESK2_API uint32_t Vesk2CertReadCtxA(Vesk2CertRecord** out, const char* path,
                                     Vesk2Context* context);
/* 38 for NULL, else 0. */
VESK2_API uint32_t Vesk2CertFree(Vesk2CertRecord* first);
VESK2_API uint32_t Vesk2CertVerify(const Vesk2CertRecord* record, const char* tag,
                                   int64_t notBefore, int64_t notAfter);
VESK2_API uint32_t Vesk2CertVerifyFile(const char16_t* path, const char* tag, int64_t notBefore,
                                       int64_t notAfter);
VESK2_API uint32_t Vesk2CertVerifyFileA(const char* path, const char* tag, int64_t notBefore,
                                        int64_t notAfter);
/* Bare names of the "*.cert" files of a folder (NULL: the home store);
 * NULL when there are none. Released with FreeFileItemList. */
VESK2_API FileItem* CertFind(const char16_t* folder);
VESK2_API FileItem* CertFindA(const char* folder);
VESK2_API uint32_t Vesk2CrlRead(Vesk2CrlRecord** out, const char16_t* path, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlReadA(Vesk2CrlRecord** out, const char* path, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlFindA(Vesk2CrlRecord** out, const char* tag, Vesk2Context* context);
/* NULL accepted; 0. */
VESK2_API uint32_t Vesk2CrlFree(Vesk2CrlRecord* record);
VESK2_API uint32_t Vesk2CrlVerify(const Vesk2CrlRecord* record, const char* tag, int64_t notBefore,
                                  int64_t notAfter);
VESK2_API uint32_t Vesk2CrlVerifyFile(const char16_t* path, const char* tag, int64_t notBefore,
                                      int64_t notAfter, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlVerifyFileA(const char* path, const char* tag, int64_t notBefore,
                                       int64_t notAfter, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlImport(const char16_t* folder, Vesk2Context* context);
VESK2_API uint32_t Vesk2CrlImportA(const char* folder, Vesk2Context* context);
VESK2_API uint32_t Vesk2ImportCrls(const char16_t* folder);
VESK2_API uint32_t Vesk2ImportCrlsA(const char* folder);

#ifdef __cplusplus
}
#endif

#endif /* VESK2_H */
