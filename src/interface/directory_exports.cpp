// SPDX-License-Identifier: Apache-2.0
// The exports that set the home and global store directories.
#include "interface/narrow_argument.h"
#include "stores/store_directories.h"
#include "vesk2.h"

// The code of the setter is returned as it is. No guard is entered here, so this export does not
// itself clear or settle the thread's failure account.
uint32_t Vesk2HomeDirectory(const char16_t* folder) {
    return vesk2::stores::SetHomeDirectory(folder);
}

uint32_t Vesk2GlobalDirectory(const char16_t* folder) {
    return vesk2::stores::SetGlobalDirectory(folder);
}

uint32_t Vesk2HomeDirectoryA(const char* folder) {
    // Must stay in scope until the wide export has returned, since that reads the converted text.
    vesk2::api::NarrowArgument wide(folder);
    if (wide.failed()) return VESK2_ERR_MEM_ALLOC;
    return Vesk2HomeDirectory(wide.get());
}

uint32_t Vesk2GlobalDirectoryA(const char* folder) {
    vesk2::api::NarrowArgument wide(folder);
    if (wide.failed()) return VESK2_ERR_MEM_ALLOC;
    return Vesk2GlobalDirectory(wide.get());
}
