/* SPDX-License-Identifier: Apache-2.0 */
/* Verifies a folder against its signed manifest and prints the outcome.
 *
 *   cc verify_folder.c $(pkg-config --cflags --libs vesk2) -o verify_folder
 *   ./verify_folder FOLDER MANIFEST TAG [GLOBAL_STORE_DIR]
 */
#include <stdio.h>
#include <vesk2.h>

static void print_list(const char* title, const FileItem* item) {
    for (; item; item = item->next) printf("%s %s%s\n", title, item->nameUtf8, item->isDirectory ? "/" : "");
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s FOLDER MANIFEST TAG [GLOBAL_STORE_DIR]\n", argv[0]);
        return 2;
    }
    /* The global store holds the trusted ACL entries and revocation lists. */
    if (argc > 4 && Vesk2GlobalDirectoryA(argv[4]) != 0) return 2;

    Vesk2ManifestContext* ctx = NULL; /* must be NULL on entry */
    uint32_t rc = CreateManifestContextA(&ctx, argv[1], argv[2], argv[3]);
    if (rc != 0) {
        fprintf(stderr, "cannot create the context: %u\n", rc);
        return 1;
    }
    rc = VerifyManifest(ctx, 0, 0); /* 0, 0: no period given */

    /* Messages are UTF-16; convert for printing and free the copy. */
    char* message = Vesk2WideToAscii(Vesk2ErrorMessage((int32_t)rc), 0xFFFFFFFFu, NULL);
    printf("result %u %s\n", rc, message ? message : "");
    Vesk2Free(message);
    printf("signed at %lld\n", (long long)GetTimeOfSigning(ctx));

    /* The lists belong to the context: read them, never free them. */
    print_list("valid", GetValidEntries(ctx));
    print_list("invalid", GetInvalidEntries(ctx));
    print_list("missing", GetMissingEntries(ctx));
    print_list("extra", GetExtraEntries(ctx));

    DeleteManifestContext(ctx); /* frees the lists too */
    return rc == 0 ? 0 : 1;
}
