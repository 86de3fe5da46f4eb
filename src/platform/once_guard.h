// SPDX-License-Identifier: Apache-2.0
// A once-guard for process-wide objects made on first use: the first caller
// runs the maker, every other caller waits until it has finished (on Linux
// yielding the processor, posix/once_guard.cpp; on Windows in the system's
// InitOnce, windows/once_guard.cpp). Constant-initialized, so it works
// before and during static construction.
#pragma once

namespace vesk2::platform {

// One-time initialization over the guard's word (null while nothing was
// made): the callers that come while the first one makes the object wait
// for it; a maker that fails lets the next caller make it.
bool OnceBegin(void** once);  // true: the caller makes the object
void OnceComplete(void** once, bool made);
bool OnceDone(void** once);

class OnceGuard {
  public:
    constexpr OnceGuard() = default;

    // Runs `make` exactly once (the first caller); returns when it has run.
    // A maker that throws leaves the guard idle again (and the exception
    // goes on to its caller), so later callers retry instead of waiting for
    // ever; a waiter whose maker failed becomes the next maker.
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
    // The half's state of the guard (the system's INIT_ONCE on Windows),
    // statically initialized.
    mutable void* once_ = nullptr;
};

}  // namespace vesk2::platform
