// SPDX-License-Identifier: Apache-2.0
// Test helpers: public keys made in the module through its record interface,
// from integers or from a DER SubjectPublicKeyInfo, and the parameter blocks
// of the signature schemes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk2test {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex);
std::string ToHex(const Bytes& bytes);

// A module key handle, freed on destruction.
class ModuleKey {
  public:
    ModuleKey() = default;
    explicit ModuleKey(void* key) : key_(key) {}
    ModuleKey(ModuleKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    ModuleKey& operator=(ModuleKey&& other) noexcept;
    ~ModuleKey();
    void* get() const { return key_; }

  private:
    void* key_ = nullptr;
};

// Defines a key from its integers (big-endian bytes) through the records;
// the result of the first failing entry is stored in *result.
ModuleKey DefineRsaKey(const Bytes& n, const Bytes& e, std::uint32_t* result);
ModuleKey DefineDsaKey(const Bytes& p, const Bytes& q, const Bytes& g, const Bytes& y,
                       std::uint32_t* result);

// Reads the integers out of a DER SubjectPublicKeyInfo (with libcrypto, in
// module_keys_der.cpp) and defines the key through the records. Fails the
// current test when the DER does not hold an RSA or DSA key.
ModuleKey KeyFromDer(const Bytes& der);

// The module's DER SubjectPublicKeyInfo of the key.
Bytes ExportKey(void* key);

// Parameter blocks as the library's callers build them.
struct RsaParams {
    std::uint8_t bytes[48];
};
RsaParams MakeRsaParams(std::uint32_t hash, std::uint32_t mgfHash);
struct DsaParams {
    std::uint8_t bytes[24];
};
DsaParams MakeDsaParams();

// The digest of the message with the module's hash.
Bytes ModuleDigest(std::uint32_t algorithm, const Bytes& message);

}  // namespace vesk2test
