// SPDX-License-Identifier: Apache-2.0
#include "verify_helpers.h"

#include <gtest/gtest.h>

#include "spki/cert.h"
#include "spki/signature.h"
#include "spki_test_util.h"

namespace spkitest {

vesk2::platform::Result ReadAndVerify(const std::string& certText,
                                      const std::string& signatureText) {
    vesk2::sexp::Ref<vesk2::spki::Cert> cert;
    vesk2::platform::Result result = ParseAs(certText, &cert);
    if (!result.ok()) return result;
    vesk2::sexp::Ref<vesk2::spki::Signature> signature;
    if (!(result = ParseAs(signatureText, &signature)).ok()) return result;
    return signature->Verify(cert.Get());
}

void ExpectEveryChangedByteFails(const std::string& certText, const std::string& signatureText) {
    ASSERT_EQ(ReadAndVerify(certText, signatureText), vesk2::platform::kOk);
    for (std::size_t i = 0; i < certText.size(); ++i) {
        std::string changed = certText;
        changed[i] ^= 0x01;
        EXPECT_NE(ReadAndVerify(changed, signatureText), vesk2::platform::kOk)
            << "certificate byte " << i;
    }
    for (std::size_t i = 0; i < signatureText.size(); ++i) {
        std::string changed = signatureText;
        changed[i] ^= 0x01;
        EXPECT_NE(ReadAndVerify(certText, changed), vesk2::platform::kOk) << "signature byte " << i;
    }
}

}  // namespace spkitest
