// SPDX-License-Identifier: Apache-2.0
#include "cli/command_line.h"

#include <cstdio>
#include <optional>

#include "cli/system.h"

namespace vesk2::cli {
namespace {

// Adds a command and its children below `parent`; remembers each leaf's
// run by its app.
void AddCommand(CLI::App& parent, const Command& command, const Tool& tool,
                std::vector<std::pair<CLI::App*, const Command*>>& leaves) {
    const std::string& footer = tool.footer;
    CLI::App* app = parent.add_subcommand(command.name, Summary(command.about));
    // The overview shows the summary; the command's own help shows all of
    // the text, its usage lines and the tool's common notes below the
    // options.
    std::string below = command.about;
    if (!command.usage.empty()) below += "\n\nusage: " + command.usage;
    if (!footer.empty()) below += "\n\n" + footer;
    app->footer(below);
    // Lets an option the command does not know be tried on its parent, so a global option may also
    // follow the command.
    app->fallthrough(tool.globalOptions != nullptr);
    if (command.options) command.options(*app);
    if (command.children.empty()) {
        // Keeps a pointer into the tool's own table, which must stay unchanged until the command
        // has run.
        leaves.emplace_back(app, &command);
        return;
    }
    app->require_subcommand(1);
    for (const Command& child : command.children) AddCommand(*app, child, tool, leaves);
}

// The deepest subcommand that was given.
CLI::App* Chosen(CLI::App* app) {
    // Without a filter, get_subcommands gives the parsed ones; the first is followed and the loop
    // never reaches a second.
    for (CLI::App* sub : app->get_subcommands()) return Chosen(sub);
    return app;
}

}  // namespace

std::string Summary(const std::string& about) {
    // The sentence may run over several lines of the text.
    std::string text = about;
    // With line breaks turned into spaces, a period at the end of a line also ends the sentence.
    for (char& c : text) c = c == '\n' ? ' ' : c;
    std::size_t end = text.find(". ");
    // Keeps the period, which is dropped below together with one that ends the whole text: "Show a
    // key. More" has its period at 10, is cut to 11 characters and becomes "Show a key".
    if (end != std::string::npos) ++end;
    std::string first = text.substr(0, end);
    if (!first.empty() && first.back() == '.') first.pop_back();
    return first;
}

std::string BuildVersion() {
    return VESK2_BUILD_VERSION;
}

namespace {

// The words of the command at `leaf` ("cert show"), empty for the tool.
std::string CommandWords(CLI::App* leaf, const CLI::App* top) {
    std::string words;
    for (CLI::App* p = leaf; p && p != top; p = p->get_parent())
        words = p->get_name() + (words.empty() ? "" : " " + words);
    return words;
}

}  // namespace

namespace {

using Leaves = std::vector<std::pair<CLI::App*, const Command*>>;

// The tool's app: its global options and commands; each leaf's run is
// remembered by its app.
void Configure(CLI::App& app, const Tool& tool, Leaves& leaves) {
    app.footer(tool.footer);
    app.set_version_flag("--version", tool.version);
    app.require_subcommand(1);
    app.fallthrough();
    // Options are -x and --name on every system: with options written
    // "/name" (the parser's default on Windows), a path that begins with
    // '/' would be taken for an option.
    app.allow_windows_style_options(false);
    if (tool.globalOptions) tool.globalOptions(app);
    for (const Command& command : tool.commands) AddCommand(app, command, tool, leaves);
}

// One run of a tool over its arguments, and how it reports each way of
// ending other than a command's own status.
class ToolRun {
  public:
    ToolRun(const Tool& tool, const std::vector<std::string>& args) : tool_(tool), args_(args) {}

    // Every error: its message on standard error, then the tool's hook.
    int Fail(const std::string& command, int status, const std::string& message,
             const std::string& said) const {
        std::fputs(said.c_str(), ToolErrors());
        if (tool_.failed) tool_.failed(command, status, message);
        return status;
    }

    int Usage(const std::string& command, const std::string& message) const {
        const std::string where = tool_.name + (command.empty() ? "" : " " + command);
        return Fail(command, kUsageStatus, message,
                    where + ": " + message + "\n(see " + where + " --help)\n");
    }

    int Show(const char* what, const std::string& text) const {
        if (tool_.showText && tool_.showText(what, text)) return 0;
        std::fputs(text.c_str(), ToolOutput());
        return 0;
    }

    // Nothing when a command is to run; else the status of what the parse
    // ended with: help, the version or a usage error.
    std::optional<int> Parse(CLI::App& app) const {
        std::vector<const char*> argv;
        for (const std::string& arg : args_) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        try {
            app.parse(int(args_.size()), argv.data());
        } catch (const CLI::CallForHelp&) {
            return Show("help", app.help());
        } catch (const CLI::CallForAllHelp&) {
            return Show("help", app.help("", CLI::AppFormatMode::All));
        } catch (const CLI::CallForVersion&) {
            return Show("version", tool_.version + "\n");
        } catch (const CLI::ParseError& e) {
            CLI::App* at = Chosen(&app);
            if (at == &app) return NoCommand(app);
            return Usage(CommandWords(at, &app), e.what());
        }
        return std::nullopt;
    }

    // Runs the chosen command; `running` names it meanwhile, for an error
    // it throws.
    int RunChosen(CLI::App& app, const Leaves& leaves, std::string& running) const {
        CLI::App* chosen = Chosen(&app);
        for (const auto& [leaf, command] : leaves) {
            if (leaf != chosen) continue;
            running = CommandWords(leaf, &app);
            try {
                if (tool_.prepare) tool_.prepare();
                return command->run();
            } catch (const UsageError& e) {
                return Usage(running, e.what());
            }
        }
        return Fail("", kUsageStatus, "no command",
                    tool_.name + ": no command (see " + tool_.name + " --help)\n");
    }

  private:
    // No command was recognized: names the word that was meant as one.
    int NoCommand(CLI::App& app) const {
        std::string word;
        for (std::size_t i = 1; i < args_.size() && word.empty(); ++i) {
            const std::string& arg = args_[i];
            if (arg.empty() || arg[0] != '-') {
                word = arg;
            } else if (arg.find('=') == std::string::npos) {
                // The value of a global option is not the command.
                const CLI::Option* option = app.get_option_no_throw(arg);
                if (option && option->get_items_expected_min() > 0) ++i;
            }
        }
        if (word.empty())
            return Fail("", kUsageStatus, "no COMMAND given",
                        tool_.name + ": no COMMAND given\n\n" + app.help());
        const std::string message = "unknown command '" + word + "'";
        return Fail("", kUsageStatus, message,
                    tool_.name + ": " + message + " (see " + tool_.name + " --help)\n");
    }

    const Tool& tool_;
    const std::vector<std::string>& args_;
};

}  // namespace

int RunTool(const Tool& tool, const std::vector<std::string>& args) {
    const Utf8Console console;
    const ToolRun run(tool, args);
    std::string running;  // the command being run, for an error it throws
    try {
        CLI::App app(tool.about, tool.name);
        Leaves leaves;
        Configure(app, tool, leaves);
        if (const std::optional<int> ended = run.Parse(app)) return *ended;
        return run.RunChosen(app, leaves, running);
    } catch (const UsageError& e) {
        return run.Usage(running, e.what());
    } catch (const std::exception& e) {
        const int status = tool.statusOf ? tool.statusOf(e) : 0;
        return run.Fail(running, status != 0 ? status : 1, e.what(),
                        tool.name + ": " + e.what() + "\n");
    }
}

}  // namespace vesk2::cli
