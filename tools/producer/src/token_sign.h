// SPDX-License-Identifier: Apache-2.0
// What the signing code asks of the token code when a key held in a token
// fails to sign.
#pragma once

#include <string>

namespace vesk2::producer {

// Throws a TokenError of kind CannotSign that says why the token refused
// (as far as the token told), naming the key by its URI.
[[noreturn]] void ThrowTokenSignFailure(const std::string& shownUri);

}  // namespace vesk2::producer
