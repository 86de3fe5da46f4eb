// SPDX-License-Identifier: Apache-2.0
#include "stores/store_access.h"

#include <new>
#include <string>

#include "base/failure_account.h"
#include "base/path_routines.h"
#include "logging/log.h"
#include "platform/file.h"
#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::stores {
using base::IsSeparator;

bool IsProtectedStorePath(const char16_t* path, const char16_t* function) {
    const vesk2::platform::WriteProtection protection = vesk2::platform::GetWriteProtection(path);
    if (protection == vesk2::platform::WriteProtection::Protected ||
        protection == vesk2::platform::WriteProtection::NoStatus) {
        return true;
    }
    kv_orn_log_write(LogLevel::Debug, u"%s: %ls is not used: %hs", function, path,
                     vesk2::platform::WriteProtectionText(protection));
    // The first part passed over is kept beside whatever cause the call
    // ends with: a store that fails closed explains the failure it causes.
    if (base::FailureAccount* a = base::CurrentAccount(); a && a->storeReason == VESK2_STORE_OK) {
        base::SetText(a->storePath, path);
        a->storeReason = protection == vesk2::platform::WriteProtection::OwnedByOther
                             ? VESK2_STORE_WRONG_OWNER
                             : VESK2_STORE_WRITABLE_BY_OTHERS;
    }
    return false;
}

platform::Result CheckStoreFile(const char16_t* path, const char16_t* function) {
    if (!path) return platform::kOk;
    return vesk2::platform::CatchExhaustion([&]() -> platform::Result {
        std::u16string chain[3];
        std::u16string text(path);
        chain[2] = text;
        for (int i = 1; i >= 0; --i) {
            std::size_t end = text.size();
            while (end > 0 && !IsSeparator(text[end - 1])) --end;
            if (end == 0) break;  // no folder part left
            text.resize(end > 1 ? end - 1 : end);
            chain[i] = text;
        }
        // From the top down, so that the log names the outermost exposed part.
        for (const std::u16string& part : chain) {
            if (!part.empty() && !IsProtectedStorePath(part.c_str(), function)) {
                return VESK2_ERR_FILE_OPEN;
            }
        }
        return platform::kOk;
    });
}

}  // namespace vesk2::stores
