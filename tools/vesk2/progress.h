// The progress line of a long verification: files and bytes checked and the
// rate, on standard error while it is a terminal, after the first second.
#pragma once

#include "vesk2.h"

namespace vesk2cli {

// Shows progress of the verification on the context while it lives.
class ProgressLine {
  public:
    explicit ProgressLine(Vesk2ManifestContext* context);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

  private:
    Vesk2ManifestContext* context_;
    bool shown_ = false;
};

}  // namespace vesk2cli
