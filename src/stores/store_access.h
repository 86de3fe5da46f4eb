// SPDX-License-Identifier: Apache-2.0
// Trust material is read only from places that no user other than their
// owner and root can change (as the machine hive is): otherwise another
// local user could add an ACL entry trusting their own key, or put back an
// older revocation list. A folder or file that fails is not read, with one
// log line naming it, so that a store open to others fails closed.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace vesk2::stores {

// True when `path` passes vesk2::platform::GetWriteProtection, and also when its
// status cannot be read (the read that follows then fails as for a missing
// file). Otherwise logs "<function>: <path> is not used: <reason>".
bool IsProtectedStorePath(const char16_t* path, const char16_t* function);

// A store file with the folders the store uses above it: the file, its
// folder (such as cert) and that folder's folder (the global or home
// directory), each as IsProtectedStorePath. 0 when all pass,
// VESK2_ERR_FILE_OPEN when one does not, the memory result when memory
// runs out.
vesk2::platform::Result CheckStoreFile(const char16_t* path, const char16_t* function);

}  // namespace vesk2::stores
