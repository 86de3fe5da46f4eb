// SPDX-License-Identifier: Apache-2.0
// A once-guard for process-wide objects made on first use: the first caller
// runs the maker, every other caller waits until it has finished (on Linux
// yielding the processor, on Windows in the system's InitOnce).
// Constant-initialized, so it works before and during static construction.
#pragma once

#if !defined(_WIN32)
#include <atomic>
#include <thread>
#endif

namespace vesk2::platform {

#if defined(_WIN32)
// The system's one-time initialization (InitOnceBeginInitialize and
// InitOnceComplete): the callers that come while the first one makes the
// object wait for it; a maker that fails lets the next caller make it.
bool OnceBegin(void** once);  // true: the caller makes the object
void OnceComplete(void** once, bool made);
bool OnceDone(void** once);

class OnceGuard {
  public:
    constexpr OnceGuard() = default;

    template <class Make>
    void Run(Make&& make) {
        if (!OnceBegin(&once_)) return;
        try {
            make();
        } catch (...) {
            OnceComplete(&once_, false);
            throw;
        }
        OnceComplete(&once_, true);
    }

    bool Done() const { return OnceDone(&once_); }

  private:
    mutable void* once_ = nullptr;  // the system's INIT_ONCE, statically initialized
};
#else
class OnceGuard {
  public:
    constexpr OnceGuard() = default;

    // Runs `make` exactly once (the first caller); returns when it has run.
    // A maker that throws leaves the guard idle again (and the exception
    // goes on to its caller), so later callers retry instead of waiting for
    // ever; a waiter whose maker failed becomes the next maker.
    template <class Make>
    void Run(Make&& make) {
        for (;;) {
            int state = state_.load(std::memory_order_acquire);
            if (state == kDone) return;
            int expected = kIdle;
            if (state == kIdle && state_.compare_exchange_strong(expected, kRunning)) {
                try {
                    make();
                } catch (...) {
                    state_.store(kIdle, std::memory_order_release);
                    throw;
                }
                state_.store(kDone, std::memory_order_release);
                return;
            }
            std::this_thread::yield();
        }
    }

    bool Done() const { return state_.load(std::memory_order_acquire) == kDone; }

  private:
    static constexpr int kIdle = 0, kRunning = 1, kDone = 2;
    std::atomic<int> state_{kIdle};
};
#endif

}  // namespace vesk2::platform
