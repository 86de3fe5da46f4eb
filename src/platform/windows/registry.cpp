// SPDX-License-Identifier: Apache-2.0
// The registry through RegOpenKeyExW / RegQueryValueExW, read-only. The
// 32-bit view is opened with KEY_WOW64_32KEY and the native one with
// KEY_WOW64_64KEY, so the system's own redirection decides where a view
// lies. Key paths take '/' as well as '\'.
#include "platform/registry.h"

#include <windows.h>

#include <vector>

#include "platform/registry_value.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {

// The registry is the system's: there is no hive file.
std::string RegistryHivePath(RegistryHive) {
    return std::string();
}

// The system redirects the 32-bit view itself; the key is only normalized
// ('\' between components, empty components dropped).
std::u16string RegistryViewKey(RegistryHive, std::u16string_view key, RegistryView) {
    std::u16string normal;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i < key.size() && key[i] != u'\\' && key[i] != u'/') continue;
        if (i > start) {
            if (!normal.empty()) normal.push_back(u'\\');
            normal.append(key.substr(start, i - start));
        }
        start = i + 1;
    }
    return normal;
}

bool RegistryQueryRaw(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                      RegistryView view, RegistryRawValue* out) {
    win::KeepLastError keep;
    try {
        HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        REGSAM access =
            KEY_QUERY_VALUE | (view == RegistryView::Wow32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
        std::wstring path = win::SystemPath(RegistryViewKey(hive, key, view));
        std::wstring value(name.begin(), name.end());
        HKEY opened = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, access, &opened) != ERROR_SUCCESS) return false;
        bool found = false;
        DWORD size = 0;
        DWORD type = REG_NONE;
        LSTATUS status = RegQueryValueExW(opened, value.c_str(), nullptr, &type, nullptr, &size);
        // The value may grow between the two calls; try again then.
        for (int attempt = 0; status == ERROR_SUCCESS && attempt < 4; ++attempt) {
            out->data.resize(size);
            status =
                RegQueryValueExW(opened, value.c_str(), nullptr, &type, out->data.data(), &size);
            if (status == ERROR_SUCCESS) {
                out->data.resize(size);
                out->type = std::uint32_t(type);
                found = true;
                break;
            }
            if (status == ERROR_MORE_DATA) status = ERROR_SUCCESS;
        }
        RegCloseKey(opened);
        return found;
    } catch (...) {
        return false;  // out of memory: the value cannot be read
    }
}

}  // namespace vesk2::platform
