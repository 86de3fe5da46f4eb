// The pre-generated keys under tests/data/keys, loaded once per process.
#pragma once

#include <map>
#include <string>

#include "producer/producer.h"

namespace producertest {

inline const producer::PrivateKey& Key(const std::string& name) {
    static std::map<std::string, producer::PrivateKey>* keys =
        new std::map<std::string, producer::PrivateKey>();
    auto it = keys->find(name);
    if (it == keys->end()) {
        it = keys->emplace(name, producer::PrivateKey::Load(std::string(VESK2_TEST_DATA) +
                                                            "/keys/" + name + ".pem"))
                 .first;
    }
    return it->second;
}

// A hash principal of recognisable bytes, to keep expected texts short.
inline producer::Sexp FakeHash(char fill) {
    return producer::HashSexp(producer::HashAlg::Sha1, std::string(20, fill));
}

}  // namespace producertest
