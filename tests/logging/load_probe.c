/* SPDX-License-Identifier: Apache-2.0 */
/* Loads the library named by its first argument and exits: what any program
 * that uses libvesk2.so does at the least. With "context" and a folder as
 * further arguments it also makes a manifest context for that folder, sets
 * an option on it and deletes it, so that the library logs. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef uint32_t (*CreateFn)(void** out, const char* folder, const char* manifest,
                             const char* tag);
typedef void (*ContextFn)(void* context);

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && strcmp(argv[2], "context") == 0)) return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    if (argc == 4) {
        CreateFn create = (CreateFn)dlsym(library, "CreateManifestContextA");
        ContextFn option = (ContextFn)dlsym(library, "FailOnExtraEntries");
        ContextFn destroy = (ContextFn)dlsym(library, "DeleteManifestContext");
        if (!create || !option || !destroy) return 3;
        void* context = NULL;
        if (create(&context, argv[3], "manifest.sig", "(tag (install))") != 0) return 4;
        option(context);
        destroy(context);
    }
    return 0;
}
