// SPDX-License-Identifier: Apache-2.0
// The progress line of a long verification: files and bytes checked and the
// rate, on standard error while it is a terminal, after the first second;
// never with -q.
#pragma once

#include <chrono>
#include <cstdint>

#include "vesk2.h"

namespace vesk2::cli {

// Shows progress of the verification on the context while it lives.
class ProgressLine {
  public:
    explicit ProgressLine(Vesk2ManifestContext* context);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

  private:
    static void Heard(void* self, std::uint64_t files, std::uint64_t bytes);

    Vesk2ManifestContext* context_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point shownAt_;
    std::size_t width_ = 0;  // of the line shown last, 0 before the first
};

}  // namespace vesk2::cli
