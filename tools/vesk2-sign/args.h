// SPDX-License-Identifier: Apache-2.0
// The options of a vesk2-sign command as CLI11 parsed them: --name VALUE,
// --name=VALUE and --flag, with the order of the options kept for options
// whose meaning depends on it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"

namespace vesk2::sign {

// Bad usage: reported with the command's help hint and exit status 2.
using vesk2::cli::UsageError;

struct Option {
    std::string name;   // without the leading "--"
    std::string value;  // the value's placeholder, empty for a flag
    std::string help;
    std::string shortName = {};  // a one-letter form ("j" for -j), or none
};

class Args {
  public:
    // Declares the options of the table on a CLI11 app.
    static void Declare(CLI::App& app, const std::vector<Option>& options);
    // Collects what the app parsed, in command-line order; throws
    // UsageError for an unknown option.
    Args(const CLI::App& app, const std::vector<Option>& options);

    bool Has(const std::string& name) const;
    std::optional<std::string> Get(const std::string& name) const;  // the last value
    std::string Require(const std::string& name) const;
    // The last value of a file option as a path (the value is UTF-8).
    std::optional<std::filesystem::path> GetPath(const std::string& name) const;
    std::filesystem::path RequirePath(const std::string& name) const;
    std::vector<std::string> All(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Ordered() const { return given_; }
    const std::vector<std::string>& Positional() const { return positional_; }

  private:
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
};

}  // namespace vesk2::sign
