// SPDX-License-Identifier: Apache-2.0
#include "support/registry_hive.h"

#if defined(_WIN32)
#include <windows.h>

#include <vector>

#include "platform/registry_text.h"
#include "platform/text.h"
#else
#include <unistd.h>

#include "support/temp_dir.h"
#endif

namespace vesk2test {

#if defined(_WIN32)
namespace {

// One step to undo: a key that was created, with an empty name, or a value that was set in a key.
struct Written {
    vesk2::platform::RegistryHive hive;
    std::wstring key, name;
    bool createdKey;
};
// Kept in the order of writing, which the removal depends on.
std::vector<Written> g_written;

HKEY Root(vesk2::platform::RegistryHive hive) {
    return hive == vesk2::platform::RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE
                                                               : HKEY_CURRENT_USER;
}

// Key paths as the text names them: "SOFTWARE\WOW6432Node\..." is the
// 32-bit view's own place, so every key is opened in the 64-bit view.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// Creates the key and every missing one above it, remembering the new ones.
void CreateKeyPath(vesk2::platform::RegistryHive hive, const std::wstring& key) {
    std::size_t at = 0;
    for (;;) {
        // Each pass takes one more part of the path. "SOFTWARE\Vendor\App" gives "SOFTWARE", then
        // "SOFTWARE\Vendor", and with no backslash left the whole key, which ends the loop.
        at = key.find(L'\\', at + 1);
        std::wstring part = key.substr(0, at);
        HKEY opened = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(Root(hive), part.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kView,
                            nullptr, &opened, &disposition) == ERROR_SUCCESS) {
            RegCloseKey(opened);
            // Keys that were there before are opened but not noted, so the removal leaves them
            // alone.
            if (disposition == REG_CREATED_NEW_KEY) g_written.push_back({hive, part, L"", true});
        }
        if (at == std::wstring::npos) break;
    }
}

}  // namespace

void WriteHive(vesk2::platform::RegistryHive hive, const std::string& text) {
    RemoveHive(hive);
    const std::vector<std::u16string_view> roots =
        hive == vesk2::platform::RegistryHive::LocalMachine
            ? std::vector<std::u16string_view>{u"HKEY_LOCAL_MACHINE", u"HKLM"}
            : std::vector<std::u16string_view>{u"HKEY_CURRENT_USER", u"HKCU"};
    std::vector<vesk2::platform::RegistryRecord> records;
    std::size_t badLine = 0;
    // Text that does not parse writes nothing, and the earlier contents are gone by then.
    if (!vesk2::platform::ParseRegistryText(vesk2::platform::ToUtf16(text), roots, &records,
                                            &badLine))
        return;
    for (const vesk2::platform::RegistryRecord& r : records) {
        std::wstring key(r.key.begin(), r.key.end());
        std::wstring name(r.name.begin(), r.name.end());
        if (r.deletesKey) {
            RegDeleteTreeW(Root(hive), key.c_str());
            continue;
        }
        CreateKeyPath(hive, key);
        HKEY opened = nullptr;
        if (RegOpenKeyExW(Root(hive), key.c_str(), 0, KEY_ALL_ACCESS | kView, &opened) !=
            ERROR_SUCCESS) {
            continue;
        }
        if (r.deleted) {
            RegDeleteValueW(opened, name.c_str());
        } else {
            RegSetValueExW(opened, name.c_str(), 0, r.type, r.data.data(), DWORD(r.data.size()));
            // Noted after the keys above it, so that going backwards the value is removed before
            // its key.
            g_written.push_back({hive, key, name, false});
        }
        RegCloseKey(opened);
    }
}

void RemoveHive(vesk2::platform::RegistryHive hive) {
    // Newest first: values, then the keys made for them, deepest first.
    for (auto it = g_written.rbegin(); it != g_written.rend(); ++it) {
        if (it->hive != hive) continue;
        if (it->createdKey) {
            // Windows deletes a key this way only when it has no subkeys, hence the deepest first.
            RegDeleteKeyExW(Root(hive), it->key.c_str(), kView, 0);
            continue;
        }
        HKEY opened = nullptr;
        if (RegOpenKeyExW(Root(hive), it->key.c_str(), 0, KEY_ALL_ACCESS | kView, &opened) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(opened, it->name.c_str());
            RegCloseKey(opened);
        }
    }
    // Dropped only after the walk, which still needs the entries. Those of the other hive stay for
    // their own removal.
    std::erase_if(g_written, [hive](const Written& w) { return w.hive == hive; });
}
#else
void WriteHive(vesk2::platform::RegistryHive hive, const std::string& text) {
    // The file is replaced as a whole, so nothing has to be removed first.
    WriteFile(vesk2::platform::RegistryHivePath(hive), text);
}

void RemoveHive(vesk2::platform::RegistryHive hive) {
    // A hive that was never written has no file, and the failure to unlink it is ignored.
    unlink(vesk2::platform::RegistryHivePath(hive).c_str());
}
#endif

}  // namespace vesk2test
