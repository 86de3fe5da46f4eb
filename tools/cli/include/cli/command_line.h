// SPDX-License-Identifier: Apache-2.0
// The command-line core of the vesk2 tools: a table of commands (name,
// usage, about, options, run) parsed with CLI11, one usage-error type, and
// one catch of std::exception around the whole run.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk2::cli {

// Bad usage: reported with the command's help hint and exit status 2.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Exit status of a usage error, for every tool.
inline constexpr int kUsageStatus = 2;

struct Command {
    std::string name;
    std::string usage;  // the usage lines, shown under the command's help
    std::string about;  // the first sentence is the summary in the overview
    // Declares the command's options and arguments on its CLI11 app.
    std::function<void(CLI::App&)> options;
    // Runs the command once parsed; returns the exit status.
    std::function<int()> run;
    // Subcommands (cert show, crl import, ...); a command with children has
    // no run of its own.
    std::vector<Command> children;
};

struct Tool {
    std::string name;
    std::string about;
    std::string footer;   // shown under every command's help
    std::string version;  // the text of --version
    // Options that stand before or after any command (--json, --home, ...).
    std::function<void(CLI::App&)> globalOptions;
    // Runs after parsing, before the command (applies the global options).
    std::function<void()> prepare;
    std::vector<Command> commands;
    // Optional. Called when the run ends in a usage error (status 2) or
    // another error of the tool (statusOf's, 1 by default) instead of a command's own
    // output: the command's words ("verify", "cert show"; empty when none
    // was recognized), the status and the message, which RunTool has
    // written to standard error. vesk2 prints its JSON object of the error.
    std::function<void(const std::string& command, int status, const std::string& message)> failed;
    // Optional. The text of --help or --version (`what`: "help",
    // "version") is handed here first; when it returns true it has shown
    // the text itself (as JSON), else RunTool prints it.
    std::function<bool(const std::string& what, const std::string& text)> showText;
    // The exit status of an error a command threw (other than a usage
    // error), for tools whose failures have statuses of their own; 1 when
    // unset or when it returns 0.
    std::function<int(const std::exception&)> statusOf;
};

// Parses the command line (its UTF-8 arguments, Utf8Arguments) against the
// table and runs the chosen command: its status, 0 after --help or
// --version, 2 for a usage error, and when the command throws any other
// std::exception its text goes to standard error (ToolErrors) with the
// status statusOf gives (1 by default). A console shows the output as UTF-8
// meanwhile.
int RunTool(const Tool& tool, const std::vector<std::string>& args);

// The first sentence of a text (up to the first ". " or line end), whole.
std::string Summary(const std::string& about);

// "TOOL VERSION" lines: the build's version, then whatever the tool adds.
std::string BuildVersion();

}  // namespace vesk2::cli
