// A small argument reader for the vesk2 command-line tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesk2cli {

class Args {
  public:
    Args(int argc, char** argv, int first);

    // Removes and returns whether the flag was present.
    bool Flag(const std::string& name);
    // Removes and returns the value following the option, if present.
    // Throws UsageError when the option is the last argument.
    std::optional<std::string> Value(const std::string& name);
    // Removes every occurrence and returns their values in order.
    std::vector<std::string> Values(const std::string& name);
    // Removes and returns the first remaining argument (empty when none).
    std::string TakeFirst();
    // What remains, in order; throws UsageError on a leftover "--option".
    std::vector<std::string> Positional() const;

  private:
    std::vector<std::string> items_;
};

struct UsageError {
    std::string message;
};

}  // namespace vesk2cli
