// SPDX-License-Identifier: Apache-2.0
// The known folders through SHGetFolderPathW, which is looked up in shell32
// at run time (the library does not import shell32), and the expansion of
// %NAME% through the environment.
#include "platform/known_folders.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

// The folder identifiers of the shell, and its flag that creates the folder.
constexpr int kAppData = 0x001A;
constexpr int kLocalAppData = 0x001C;
constexpr int kCommonAppData = 0x0023;
constexpr int kFlagCreate = 0x8000;
constexpr HRESULT kFailure = HRESULT(0x80004005);

using GetFolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

HRESULT ShellFolderPath(int identifier, wchar_t* out) {
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) shell = LoadLibraryW(L"shell32.dll");
    if (!shell) return kFailure;
    auto function = reinterpret_cast<GetFolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    HRESULT result = function ? function(nullptr, identifier, nullptr, 0, out) : kFailure;
    FreeLibrary(shell);
    return result;
}

}  // namespace

bool GetKnownFolder(KnownFolder folder, std::u16string* path, bool create) {
    win::KeepLastError keep;
    int identifier = folder == KnownFolder::RoamingAppData ? kAppData
                     : folder == KnownFolder::LocalAppData ? kLocalAppData
                                                           : kCommonAppData;
    if (create) identifier |= kFlagCreate;
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(ShellFolderPath(identifier, buffer))) return false;
    std::u16string found(win::U(buffer));
    while (found.size() > 3 && (found.back() == u'\\' || found.back() == u'/')) found.pop_back();
    *path = found;
    return true;
}

std::u16string ExpandFolderVariables(std::u16string_view text) {
    win::KeepLastError keep;
    std::wstring in(text.begin(), text.end());
    std::vector<wchar_t> out(in.size() + 260);
    for (;;) {
        DWORD n = ExpandEnvironmentStringsW(in.c_str(), out.data(), DWORD(out.size()));
        if (n == 0) return std::u16string(text);
        if (n <= out.size()) return std::u16string(win::U(out.data()));
        out.resize(n);
    }
}

}  // namespace vesk2::platform
