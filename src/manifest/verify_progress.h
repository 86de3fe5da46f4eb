// SPDX-License-Identifier: Apache-2.0
// The progress of a folder verification, told to the caller's callback
// (SetProgressCallback) from the verifying thread after each checked file.
#pragma once

#include <cstdint>

#include "vesk2.h"

namespace vesk2::manifest {

struct VerifyProgress {
    Vesk2ProgressCallback callback = nullptr;
    void* user = nullptr;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Makes `progress` the one this thread reports to while the scope lives
// (null: none), so that the folder walk needs no extra argument.
class ProgressScope {
  public:
    explicit ProgressScope(VerifyProgress* progress);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    VerifyProgress* saved_;
};

// Counts a checked file (its size read from `path` when it can be) and
// calls the callback; nothing without a progress in scope.
void ReportFileChecked(const char16_t* path);

}  // namespace vesk2::manifest
