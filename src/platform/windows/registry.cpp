// The registry through RegOpenKeyExW / RegQueryValueExW, read-only. The
// 32-bit view is opened with KEY_WOW64_32KEY and the native one with
// KEY_WOW64_64KEY, so the system's own redirection decides where a view
// lies. Key paths take '/' as well as '\'.
#include "platform/registry.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

bool QueryValue(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                RegistryView view, RawValue* out) {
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
        LSTATUS status =
            RegQueryValueExW(opened, value.c_str(), nullptr, &out->type, nullptr, &size);
        // The value may grow between the two calls; try again then.
        for (int attempt = 0; status == ERROR_SUCCESS && attempt < 4; ++attempt) {
            out->data.resize(size);
            status = RegQueryValueExW(opened, value.c_str(), nullptr, &out->type, out->data.data(),
                                      &size);
            if (status == ERROR_SUCCESS) {
                out->data.resize(size);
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

std::u16string FromUtf16Le(const std::vector<BYTE>& data, std::size_t begin, std::size_t* end) {
    std::u16string text;
    std::size_t i = begin;
    for (; i + 1 < data.size(); i += 2) {
        char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            i += 2;
            break;
        }
        text.push_back(c);
    }
    if (end) *end = i;
    return text;
}

}  // namespace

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

bool RegistryReadDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                       std::uint32_t* value, RegistryView view) {
    RawValue raw;
    if (!QueryValue(hive, key, name, view, &raw) || raw.type != REG_DWORD || raw.data.size() != 4) {
        return false;
    }
    *value = std::uint32_t(raw.data[0]) | std::uint32_t(raw.data[1]) << 8 |
             std::uint32_t(raw.data[2]) << 16 | std::uint32_t(raw.data[3]) << 24;
    return true;
}

bool RegistryReadString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                        std::u16string* text, bool* expandable, RegistryView view) {
    RawValue raw;
    if (!QueryValue(hive, key, name, view, &raw) ||
        (raw.type != REG_SZ && raw.type != REG_EXPAND_SZ)) {
        return false;
    }
    try {
        *text = FromUtf16Le(raw.data, 0, nullptr);
    } catch (...) {
        return false;
    }
    if (expandable) *expandable = raw.type == REG_EXPAND_SZ;
    return true;
}

bool RegistryReadMultiString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                             std::vector<std::u16string>* texts, RegistryView view) {
    RawValue raw;
    if (!QueryValue(hive, key, name, view, &raw) || raw.type != REG_MULTI_SZ) return false;
    try {
        texts->clear();
        std::size_t pos = 0;
        while (pos + 1 < raw.data.size()) {
            std::u16string item = FromUtf16Le(raw.data, pos, &pos);
            if (item.empty()) break;
            texts->push_back(std::move(item));
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace vesk2::platform
