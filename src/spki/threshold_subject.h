// SPDX-License-Identifier: Apache-2.0
// ThresholdSubject: the k-of-n subject "(6:k-of-n" k n key... ")", which
// grants to a principal that k of its n public keys agree on.
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "spki/subject.h"

namespace vesk2::spki {

class ThresholdSubject final : public Subject {
  public:
    explicit ThresholdSubject(Vesk2Context* context) : Subject(context) {}

    // Reads the k and n atoms (their first bytes) and then n public keys. The k
    // and n children are rebuilt as one-byte atoms with the hint "num". An
    // empty k or n atom is refused with VESK2_ERR_PARSE_FILE: it holds no
    // count.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* buffer) override;
    bool IsThreshold() const override { return true; }

    std::uint32_t K() const { return k_; }
    std::uint32_t N() const { return n_; }

  private:
    std::uint32_t k_ = 0;
    std::uint32_t n_ = 0;
};

}  // namespace vesk2::spki
