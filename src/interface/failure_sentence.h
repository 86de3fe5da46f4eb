// SPDX-License-Identifier: Apache-2.0
// The English sentence of a failure account, made from its fields alone, so
// that it reads the same on every system and for every caller.
#pragma once

#include <string>

#include "base/failure_account.h"

namespace vesk2::api {

// What the account is of: a manifest verification or comparison (times are
// then the time of signing), or another export.
enum class AccountOf { kManifest, kOther };

// The sentence, UTF-8. Control characters of names and tags are shown as
// \xNN. Throws std::bad_alloc.
std::string FailureSentence(const base::FailureAccount& account, AccountOf of);

// The static symbolic name of a cause, or null for a value outside the
// enumeration.
const char* CauseName(std::uint32_t cause);

}  // namespace vesk2::api
