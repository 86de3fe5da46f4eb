// SPDX-License-Identifier: Apache-2.0
// DllMain of vesk2.dll, which hands attaching and detaching over to the
// library's hooks. Detaching at process exit (reserved not null) does the
// same as an unload: the log must record that the library went away.
#include "platform/library_attach.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        vesk2::platform::OnLibraryAttach();
    } else if (reason == DLL_PROCESS_DETACH) {
        vesk2::platform::OnLibraryDetach();
    }
    return TRUE;
}
