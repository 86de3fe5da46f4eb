// SPDX-License-Identifier: Apache-2.0
// The exports of the caller's log sink.
#include "logging/log_sink.h"
#include "vesk2.h"

// The sink setter takes both callback forms side by side; this export fills the first and passes
// null for the second.
uint32_t Vesk2SetLogSink(Vesk2LogSink callback, void* user, int32_t maxLevel) {
    return vesk2::log::SetLogSink(callback, nullptr, user, maxLevel) ? VESK2_SUCCESS
                                                                     : VESK2_ERR_NOT_SUPPORTED;
}

uint32_t Vesk2SetLogSinkA(Vesk2LogSinkA callback, void* user, int32_t maxLevel) {
    // The same setter with the slots swapped; false again becomes the not-supported code.
    return vesk2::log::SetLogSink(nullptr, callback, user, maxLevel) ? VESK2_SUCCESS
                                                                     : VESK2_ERR_NOT_SUPPORTED;
}
