// SPDX-License-Identifier: Apache-2.0
// The pre-generated keys under tests/data/keys, each loaded once per test
// program. For programs that link the producer toolkit.
#pragma once

#include <map>
#include <string>

#include "producer/producer.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace vesk2test {

// The key of tests/data/keys/<name>.pem ("rsa1", "dsa1", ...).
inline const vesk2::producer::PrivateKey& TestKey(const std::string& name) {
    // Never destroyed: tests may still use a key while statics are torn down.
    static auto* keys = new std::map<std::string, vesk2::producer::PrivateKey>();
    auto it = keys->find(name);
    if (it == keys->end()) {
        it = keys->emplace(name, vesk2::producer::PrivateKey::Load(KeyPath(name + ".pem"))).first;
    }
    return it->second;
}

// The DER SubjectPublicKeyInfo of that key as libcrypto writes it, kept as
// tests/data/keys/<name>.pub.der (openssl pkey -pubout -outform DER), so
// that every build compares the library's export with the same bytes.
inline std::string TestKeyDer(const std::string& name) {
    return ReadFile(KeyPath(name + ".pub.der"));
}

}  // namespace vesk2test
