// A once-guard for process-wide objects made on first use: the first caller
// runs the maker, every other caller yields the processor until it has
// finished. Constant-initialized, so it works before and during static
// construction.
#pragma once

#include <atomic>
#include <thread>

namespace vesk2 {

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

}  // namespace vesk2
