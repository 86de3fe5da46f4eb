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
    template <class Make>
    void Run(Make&& make) {
        int state = state_.load(std::memory_order_acquire);
        if (state == kDone) return;
        int expected = kIdle;
        if (state == kIdle && state_.compare_exchange_strong(expected, kRunning)) {
            make();
            state_.store(kDone, std::memory_order_release);
            return;
        }
        while (state_.load(std::memory_order_acquire) != kDone) std::this_thread::yield();
    }

    bool Done() const { return state_.load(std::memory_order_acquire) == kDone; }

  private:
    static constexpr int kIdle = 0, kRunning = 1, kDone = 2;
    std::atomic<int> state_{kIdle};
};

}  // namespace vesk2
