// SPDX-License-Identifier: Apache-2.0
// The caller's log sink: a callback of the process that receives every log
// line up to its level, besides (and independently of) the file log. The
// sink is called on the thread that logged, outside any lock of the
// logger; a thread marked as a worker (SinkSilence) never calls it, and a
// line logged from within the callback is not handed to it again.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "vesk2.h"

namespace vesk2::log {

// Replaces the sink (either form; both null clears it). When it returns,
// no call to the sink before is running or will start. False, with nothing
// changed, when called from within the sink's callback.
bool SetLogSink(Vesk2LogSink wide, Vesk2LogSinkA narrow, void* user, int maxLevel) noexcept;

// Whether a line of `level` goes to the sink on this thread.
bool SinkWants(int level) noexcept;

// Formats the line and hands it to the sink: the text before the first
// ": " is the function's name, the rest the text. Never throws; a line
// that cannot be made is lost.
void DeliverToSink(int level, const char16_t* format, std::va_list args) noexcept;
void DeliverTextToSink(int level, const char16_t* line, std::size_t length) noexcept;

// Marks the calling thread, while it lives, as one whose lines never reach
// the sink: the hashing workers, whose callers hear of their files in the
// order of a single-threaded run.
class SinkSilence {
  public:
    SinkSilence() noexcept;
    ~SinkSilence();
    SinkSilence(const SinkSilence&) = delete;
    SinkSilence& operator=(const SinkSilence&) = delete;

  private:
    bool before_;
};

}  // namespace vesk2::log
