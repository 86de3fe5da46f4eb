/* SPDX-License-Identifier: Apache-2.0 */
/* A program built only from the SDK zip's include/ and lib/: verifies a
 * folder against its manifest with the stores named, through the UTF-8
 * exports, and prints the library's version and the result.
 *   sdk_program FOLDER MANIFEST TAG GLOBAL HOME */
#include <stdio.h>

#include "vesk2.h"

int main(int argc, char** argv) {
    Vesk2ManifestContext* context = NULL;
    uint32_t result;
    if (argc != 6) {
        fprintf(stderr, "usage: sdk_program FOLDER MANIFEST TAG GLOBAL HOME\n");
        return 2;
    }
    printf("library %u\n", (unsigned)Vesk2VersionNumber());
    if (Vesk2GlobalDirectoryA(argv[4]) != 0 || Vesk2HomeDirectoryA(argv[5]) != 0) return 3;
    result = CreateManifestContextA(&context, argv[1], argv[2], argv[3]);
    if (result == 0) result = VerifyManifest(context, 0, 0);
    printf("result %u\n", (unsigned)result);
    DeleteManifestContext(context);
    return result == 0 ? 0 : 1;
}
