// SPDX-License-Identifier: Apache-2.0
// A byte source of the library over a copy of test bytes. For programs that
// link the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "sexp/byte_buffer.h"

namespace vesk2test {

// The test fails when the copy cannot be made.
struct ByteSource {
    explicit ByteSource(std::string_view bytes) {
        EXPECT_EQ(buffer.AttachCopy(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                  vesk2::platform::kOk);
    }
    vesk2::sexp::ByteBuffer* In() { return &buffer; }

    vesk2::sexp::ByteBuffer buffer;
};

}  // namespace vesk2test
