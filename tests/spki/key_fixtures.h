// SPDX-License-Identifier: Apache-2.0
// Keys kept for the tests (made once, under tests/data/keys), and the
// producer's encodings of the objects made with them.
#pragma once

#include <string>

#include "producer/producer.h"

namespace spkitest {

// RSA keys of 2048 bits (index 0 to 2) and a DSA key of 1024 bits with a
// 160-bit q (index 0).
const vesk2::producer::PrivateKey& RsaKey(int index);
const vesk2::producer::PrivateKey& DsaKey(int index);

// The file encoding (with display hints) of a producer expression.
inline std::string Encoded(const vesk2::producer::Sexp& e) {
    return vesk2::producer::FileEncoding(e);
}

// The public key text of a key.
inline std::string PublicText(const vesk2::producer::PrivateKey& key) {
    return Encoded(key.Public());
}

}  // namespace spkitest
