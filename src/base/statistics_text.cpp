// SPDX-License-Identifier: Apache-2.0
#include "base/statistics_text.h"

#include <new>

#include "base/path_routines.h"
#include "platform/text.h"

namespace vesk2::base {
namespace {

// Runs `append` on the text and undoes a partial append when it throws.
template <typename F>
bool Appending(std::string& text, F append) {
    // The callers' lambdas only add at the end, so the old size is enough to undo them, and
    // shrinking back to it needs no new memory.
    const std::size_t size = text.size();
    try {
        append();
        return true;
    } catch (const std::bad_alloc&) {
        text.resize(size);
        return false;
    }
}

void AppendHex(std::string& text, const std::uint8_t* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        // The high half goes first, so byte 0x3f becomes 3f and a small byte keeps its leading
        // zero.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
}

}  // namespace

bool AppendStatistic(std::string& text, std::string_view part) {
    return Appending(text, [&] { text.append(part); });
}

bool AppendDigestHead(std::string& text, const std::uint8_t* digest, std::size_t length) {
    return Appending(text, [&] {
        text.push_back('"');
        AppendHex(text, digest, length);
        text.append("\":{");
    });
}

bool AppendFileStatistic(std::string& text, const char16_t* path, const std::uint8_t* digest,
                         std::size_t length) {
    if (length == 0) return true;
    const char16_t* name = FileNamePart(path);
    return Appending(text, [&] {
        text.push_back('"');
        // A path without a last component, such as one ending in a separator, gives an empty key
        // but keeps its digest.
        if (name) text.append(vesk2::platform::ToUtf8(name));
        text.append("\": \"");
        AppendHex(text, digest, length);
        text.push_back('"');
    });
}

bool AppendAclPresent(std::string& text, std::string_view items) {
    if (items.empty()) return true;
    return Appending(text, [&] {
        text.append("\"ACL_present\": {");
        text.append(items);
        text.push_back('}');
    });
}

bool AppendCrlPresent(std::string& text, std::string_view items) {
    if (items.empty()) return true;
    return Appending(text, [&] {
        text.append("\"CRL_present\": {");
        text.append(items);
        text.append(" }, ");
    });
}

bool AppendVerificationEnd(std::string& text, std::uint32_t code) {
    return Appending(text, [&] {
        if (code == 0) {
            text.push_back('}');
            return;
        }
        text.append(", \"error\": ");
        // The cast makes codes with the top bit set negative: 0xFFFFFFFF is written as -1.
        text.append(std::to_string(static_cast<std::int32_t>(code)));
        text.push_back('}');
    });
}

}  // namespace vesk2::base
