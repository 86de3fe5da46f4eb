// SPDX-License-Identifier: Apache-2.0
// What the producer tests share: the kept keys and short fake principals.
#pragma once

#include <string>

#include "producer/producer.h"
#include "support/test_keys.h"

namespace producertest {

// The kept key tests/data/keys/<name>.pem.
inline const vesk2::producer::PrivateKey& Key(const std::string& name) {
    return vesk2test::TestKey(name);
}

// A hash principal of recognisable bytes, to keep expected texts short.
inline vesk2::producer::Sexp FakeHash(char fill) {
    return vesk2::producer::HashSexp(vesk2::producer::HashAlg::Sha1, std::string(20, fill));
}

}  // namespace producertest
