// SPDX-License-Identifier: Apache-2.0
#include "key_fixtures.h"

#include <string>

#include "support/test_keys.h"

namespace spkitest {

const vesk2::producer::PrivateKey& RsaKey(int index) {
    return vesk2test::TestKey("rsa" + std::to_string(index + 1));
}

const vesk2::producer::PrivateKey& DsaKey(int index) {
    return vesk2test::TestKey("dsa" + std::to_string(index + 1));
}

}  // namespace spkitest
