// SPDX-License-Identifier: Apache-2.0
// bench/run's measure of the library alone: one verification through the
// exports of libvesk2.so, as a program that calls the library would make
// it, without the tool's output.
//   verify_lib FOLDER MANIFEST TAG THREADS [IGNORED...]
// The stores come from VESK2_HOME and VESK2_GLOBAL; IGNORED names are left
// out of the check (AddIgnoredEntryA). Prints the result code
// and the sizes of the four lists; exits 0 when the code is 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vesk2.h"

namespace {

unsigned Count(const FileItem* list) {
    unsigned n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: verify_lib FOLDER MANIFEST TAG THREADS [IGNORED...]\n", stderr);
        return 2;
    }
    Vesk2ManifestContext* context = nullptr;
    std::uint32_t code = CreateManifestContextA(&context, argv[1], argv[2], argv[3]);
    if (code == 0) {
        SetVerifyThreads(context, std::uint32_t(std::strtoul(argv[4], nullptr, 10)));
        for (int i = 5; i < argc; ++i) AddIgnoredEntryA(context, argv[i]);
        code = VerifyManifest(context, 0, 0);
        std::printf("result: %u valid %u invalid %u missing %u extra %u\n", code,
                    Count(GetValidEntries(context)), Count(GetInvalidEntries(context)),
                    Count(GetMissingEntries(context)), Count(GetExtraEntries(context)));
    } else {
        std::printf("result: %u\n", code);
    }
    DeleteManifestContext(context);
    return code == 0 ? 0 : 1;
}
