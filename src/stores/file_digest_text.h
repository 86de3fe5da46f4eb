// SPDX-License-Identifier: Apache-2.0
// The SHA-256 digest of a stored file as the 64 lowercase hexadecimal digits
// the statistics texts carry.
#pragma once

#include <string>

#include "vesk2.h"

namespace vesk2::stores {

// Empty when the file cannot be hashed.
std::string FileDigestHex(const char16_t* path, Vesk2Context* context);

// Appends one statistics item: "\"" + name + "\": \"" + digest + "\"".
void AppendNamedDigest(std::string& items, const char* name, const std::string& digest);

}  // namespace vesk2::stores
