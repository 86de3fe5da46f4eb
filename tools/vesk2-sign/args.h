// A small option parser: --name VALUE, --name=VALUE and --flag, with the
// order of the options kept for options whose meaning depends on it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sign {

// Bad usage: reported with the command's help hint and exit status 2.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& m) : std::runtime_error(m) {}
};

struct Option {
    std::string name;   // without the leading "--"
    std::string value;  // the value's placeholder, empty for a flag
    std::string help;
};

class Args {
  public:
    // Parses argv[first..argc); --help sets WantsHelp.
    Args(const std::vector<Option>& options, int argc, char** argv, int first);

    bool WantsHelp() const { return help_; }
    bool Has(const std::string& name) const;
    std::optional<std::string> Get(const std::string& name) const;  // the last value
    std::string Require(const std::string& name) const;
    std::vector<std::string> All(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Ordered() const { return given_; }
    const std::vector<std::string>& Positional() const { return positional_; }

  private:
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
    bool help_ = false;
};

// Prints "usage" and the option table.
void PrintHelp(const std::string& usage, const std::string& about,
               const std::vector<Option>& options);

}  // namespace sign
