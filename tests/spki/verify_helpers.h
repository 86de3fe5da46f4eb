// SPDX-License-Identifier: Apache-2.0
// Reading a certificate and its signature and verifying them, as the
// readers of certificate sequences do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace spkitest {

// Reads both texts and verifies; the first nonzero code on the way.
vesk2::platform::Result ReadAndVerify(const std::string& certText,
                                      const std::string& signatureText);

// Expects ReadAndVerify to fail after any one byte of either text changes.
void ExpectEveryChangedByteFails(const std::string& certText, const std::string& signatureText);

}  // namespace spkitest
