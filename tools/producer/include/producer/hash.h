// SPDX-License-Identifier: Apache-2.0
// Hashes of bytes, files and S-expressions, and their (hash ALG VALUE) form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "producer/sexp.h"

namespace vesk2::producer {

enum class HashAlg { Sha1, Sha256, Rmd160 };

// "sha1", "sha256", "rmd160".
std::string_view HashName(HashAlg alg);
// Throws Error for another name.
HashAlg ParseHashAlg(std::string_view name);
std::size_t DigestLength(HashAlg alg);

std::string Digest(HashAlg alg, std::string_view bytes);
// SHA-256 of a file, read in pieces; `bytesRead`, when given, receives the
// number of bytes hashed.
std::string FileSha256(const std::filesystem::path& path, std::uint64_t* bytesRead = nullptr);

// (hash ALG VALUE).
Sexp HashSexp(HashAlg alg, std::string_view value);
// The hash of an expression: over its file encoding (with hints), or over
// its canonical encoding when withHints is false.
Sexp HashOf(const Sexp& object, HashAlg alg, bool withHints = true);

// Lowercase hexadecimal digits of bytes.
std::string Hex(std::string_view bytes);

}  // namespace vesk2::producer
