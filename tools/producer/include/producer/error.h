// SPDX-License-Identifier: Apache-2.0
// The one error type of the producer toolkit: a message for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace vesk2::producer {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vesk2::producer
