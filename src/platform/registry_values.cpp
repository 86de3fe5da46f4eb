// SPDX-License-Identifier: Apache-2.0
// The typed readers over the raw values that each system's half finds.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_value.h"

namespace vesk2::platform {
namespace {

// The UTF-16LE text from `begin` to its NUL (or the end); *end gets the
// position after the NUL.
std::u16string FromUtf16Le(const std::vector<std::uint8_t>& data, std::size_t begin,
                           std::size_t* end) {
    std::u16string text;
    std::size_t i = begin;
    // Needs two bytes for each unit, so an odd byte at the end is ignored.
    for (; i + 1 < data.size(); i += 2) {
        char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            // Steps over the NUL, so that `end` is where the next text of a list starts.
            i += 2;
            break;
        }
        text.push_back(c);
    }
    if (end) *end = i;
    return text;
}

}  // namespace

bool RegistryReadDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                       std::uint32_t* value, RegistryView view) {
    RegistryRawValue raw;
    // The size must be checked before the four bytes are indexed; on false `*value` is left as it
    // was.
    if (!RegistryQueryRaw(hive, key, name, view, &raw) || raw.type != kRegDword ||
        raw.data.size() != 4) {
        return false;
    }
    *value = std::uint32_t(raw.data[0]) | std::uint32_t(raw.data[1]) << 8 |
             std::uint32_t(raw.data[2]) << 16 | std::uint32_t(raw.data[3]) << 24;
    return true;
}

bool RegistryReadString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                        std::u16string* text, bool* expandable, RegistryView view) {
    RegistryRawValue raw;
    if (!RegistryQueryRaw(hive, key, name, view, &raw) ||
        (raw.type != kRegString && raw.type != kRegExpandString)) {
        return false;
    }
    // Running out of memory while the text is built is reported as false, like an absent value.
    try {
        *text = FromUtf16Le(raw.data, 0, nullptr);
    } catch (...) {
        return false;
    }
    // The text is handed out with its variables unexpanded; this flag tells the caller that it may
    // hold some.
    if (expandable) *expandable = raw.type == kRegExpandString;
    return true;
}

bool RegistryReadMultiString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                             std::vector<std::u16string>* texts, RegistryView view) {
    RegistryRawValue raw;
    if (!RegistryQueryRaw(hive, key, name, view, &raw) || raw.type != kRegMultiString) return false;
    try {
        // Cleared only once the value is known to be a list, so an absent value leaves `texts`
        // alone. A failure further on can leave a part of the list.
        texts->clear();
        std::size_t pos = 0;
        while (pos + 1 < raw.data.size()) {
            // `pos` is passed by value as the start and by address for the end. For 61 00 00 00 62
            // 00 00 00 00 00 it goes 0, 4, 8, giving "a" and "b".
            std::u16string item = FromUtf16Le(raw.data, pos, &pos);
            // An empty text is the list's terminator; a list stored without one ends with its
            // data.
            if (item.empty()) break;
            texts->push_back(std::move(item));
        }
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace vesk2::platform
