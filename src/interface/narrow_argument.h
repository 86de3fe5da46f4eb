// SPDX-License-Identifier: Apache-2.0
// The UTF-16 copy of a UTF-8 argument that a narrow export hands to its
// UTF-16 twin. A null argument stays null, so the twin makes its own null
// test; failed() tells a text that could not be converted (memory) from one
// that was null.
#pragma once

#include "base/text_routines.h"

namespace vesk2::api {

class NarrowArgument {
  public:
    explicit NarrowArgument(const char* text)
        : wide_(base::Utf8ToWide(text)), given_(text != nullptr) {}
    NarrowArgument(const NarrowArgument&) = delete;
    NarrowArgument& operator=(const NarrowArgument&) = delete;

    const char16_t* get() const { return wide_.get(); }
    bool failed() const { return given_ && !wide_; }

  private:
    base::WideText wide_;
    bool given_;
};

}  // namespace vesk2::api
