// SPDX-License-Identifier: Apache-2.0
// Identities of the running process: its id, the thread's, the
// terminal-services session and the executable's path.
#include "platform/process_info.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide.h"

namespace vesk2::platform {

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

std::uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

bool CurrentSessionId(std::uint32_t* session) {
    win::KeepLastError keep;
    DWORD id = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &id)) return false;
    *session = id;
    return true;
}

std::u16string ExecutablePath() {
    win::KeepLastError keep;
    // The buffer doubles while the path fills it completely.
    for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2) {
        std::vector<wchar_t> path(size);
        DWORD n = GetModuleFileNameW(nullptr, path.data(), size);
        if (n == 0) return std::u16string();
        if (n < size) return std::u16string(win::U(path.data()), n);
    }
    return std::u16string();
}

bool ProcessIsRunning(std::uint32_t pid) {
    if (pid == 0) return false;
    win::KeepLastError keep;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Denied: it exists, as another user's process.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace vesk2::platform
