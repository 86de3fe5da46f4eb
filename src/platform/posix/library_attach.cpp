// SPDX-License-Identifier: Apache-2.0
// Load and unload hooks of the shared library on Linux: a constructor and a
// destructor function, which hand over to the library's hooks.
#include "platform/library_attach.h"

namespace {

__attribute__((constructor)) void AttachToProcess() {
    vesk2::platform::OnLibraryAttach();
}

__attribute__((destructor)) void DetachFromProcess() {
    vesk2::platform::OnLibraryDetach();
}

}  // namespace
