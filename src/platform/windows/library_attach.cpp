// SPDX-License-Identifier: Apache-2.0
// DllMain of vesk2.dll: attaching to a process registers the library with
// the logger (lazy open, so nothing is written and no other module is
// loaded under the loader lock), detaching from it destroys the logger,
// which writes its closing banner. Detaching at process exit (reserved not
// null) does the same: the log must record that the library went away.
#include <windows.h>

#include "logging/log.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        kv_orn_log_init(u"vesk2", u"vesk2-64", 4, 4);
    } else if (reason == DLL_PROCESS_DETACH) {
        kv_orn_log_shutdown();
    }
    return TRUE;
}
