// The caller's last-error value is errno here. Code that must leave it as
// it found it (the logger, on every call) keeps it with this holder.
#pragma once

#include <cerrno>

namespace vesk2 {

class LastErrorKeeper {
  public:
    LastErrorKeeper() : saved_(errno) {}
    ~LastErrorKeeper() { errno = saved_; }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    int saved_;
};

}  // namespace vesk2
