// SPDX-License-Identifier: Apache-2.0
// Security attributes made from an SDDL descriptor, for the calls that
// create files, folders and mutexes.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/security.h"

namespace vesk2::platform::win {

class SecurityAttributes {
  public:
    explicit SecurityAttributes(std::u16string_view sddl);
    ~SecurityAttributes();
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;

    // Null when the descriptor could not be made.
    SECURITY_ATTRIBUTES* Get() { return descriptor_ ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_ = {};
};

// The descriptor that a SecurityModes value was made from; null for none.
const char16_t* DescriptorOfModes(const SecurityModes* modes);

}  // namespace vesk2::platform::win
