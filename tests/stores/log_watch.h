// SPDX-License-Identifier: Apache-2.0
// The library's log as the stores' tests read it: once per test program the
// logger is pointed at a temporary folder with level 5 messages enabled, and
// a watch returns the message texts written since it was made.
#pragma once

#include <string>
#include <vector>

namespace storetest {

class LogWatch {
  public:
    LogWatch();
    // The texts (after the "MK: " mark) of the lines written since the
    // watch was made, in order.
    std::vector<std::string> Texts() const;
    // True when some new line's text equals `text`.
    bool Saw(const std::string& text) const;

  private:
    std::size_t skipped_ = 0;
};

}  // namespace storetest
