// SPDX-License-Identifier: Apache-2.0
// The PKCS#11 URI texts every build knows, with or without token support:
// whether a key option names a token, and the URI of a key in a token.
#include <algorithm>

#include "producer/token.h"

namespace vesk2::producer {

bool IsTokenUri(std::string_view text) {
    return text.rfind("pkcs11:", 0) == 0;
}

std::string KeyInTokenUri(std::string_view tokenUri, std::string_view label, bool privateKey) {
    std::size_t question = tokenUri.find('?');
    std::string_view path = tokenUri.substr(0, question);
    std::string out = "pkcs11:";
    path.remove_prefix(std::min(path.size(), std::string_view("pkcs11:").size()));
    for (;;) {
        std::size_t semicolon = path.find(';');
        std::string_view attribute = path.substr(0, semicolon);
        bool names = attribute.rfind("object=", 0) == 0 || attribute.rfind("id=", 0) == 0 ||
                     attribute.rfind("type=", 0) == 0;
        if (!attribute.empty() && !names) {
            if (out.size() > 7) out += ';';
            out += attribute;
        }
        if (semicolon == std::string_view::npos) break;
        path.remove_prefix(semicolon + 1);
    }
    if (out.size() > 7) out += ';';
    out += "object=" + std::string(label) + ";type=" + (privateKey ? "private" : "public");
    if (question != std::string_view::npos) out += std::string(tokenUri.substr(question));
    return out;
}

}  // namespace vesk2::producer
