// SPDX-License-Identifier: Apache-2.0
#include "cli/command_line.h"

#include <cstdio>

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
    app->fallthrough(tool.globalOptions != nullptr);
    if (command.options) command.options(*app);
    if (command.children.empty()) {
        leaves.emplace_back(app, &command);
        return;
    }
    app->require_subcommand(1);
    for (const Command& child : command.children) AddCommand(*app, child, tool, leaves);
}

// The deepest subcommand that was given.
CLI::App* Chosen(CLI::App* app) {
    for (CLI::App* sub : app->get_subcommands()) return Chosen(sub);
    return app;
}

}  // namespace

std::string Summary(const std::string& about) {
    // The sentence may run over several lines of the text.
    std::string text = about;
    for (char& c : text) c = c == '\n' ? ' ' : c;
    std::size_t end = text.find(". ");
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

int RunTool(const Tool& tool, const std::vector<std::string>& args) {
    const Utf8Console console;
    const int argc = int(args.size());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // Every error: its message on standard error, then the tool's hook.
    const auto fail = [&tool](const std::string& command, int status, const std::string& message,
                              const std::string& said) {
        std::fputs(said.c_str(), ToolErrors());
        if (tool.failed) tool.failed(command, status, message);
        return status;
    };
    const auto usage = [&](const std::string& command, const std::string& message) {
        const std::string where = tool.name + (command.empty() ? "" : " " + command);
        return fail(command, kUsageStatus, message,
                    where + ": " + message + "\n(see " + where + " --help)\n");
    };
    const auto show = [&tool](const char* what, const std::string& text) {
        if (tool.showText && tool.showText(what, text)) return 0;
        std::fputs(text.c_str(), ToolOutput());
        return 0;
    };
    std::string running;  // the command being run, for an error it throws
    try {
        CLI::App app(tool.about, tool.name);
        app.footer(tool.footer);
        app.set_version_flag("--version", tool.version);
        app.require_subcommand(1);
        app.fallthrough();
        // Options are -x and --name on every system: with options written
        // "/name" (the parser's default on Windows), a path that begins with
        // '/' would be taken for an option.
        app.allow_windows_style_options(false);
        if (tool.globalOptions) tool.globalOptions(app);
        std::vector<std::pair<CLI::App*, const Command*>> leaves;
        for (const Command& command : tool.commands) AddCommand(app, command, tool, leaves);
        try {
            app.parse(argc, argv.data());
        } catch (const CLI::CallForHelp&) {
            return show("help", app.help());
        } catch (const CLI::CallForAllHelp&) {
            return show("help", app.help("", CLI::AppFormatMode::All));
        } catch (const CLI::CallForVersion&) {
            return show("version", tool.version + "\n");
        } catch (const CLI::ParseError& e) {
            CLI::App* at = Chosen(&app);
            if (at == &app) {
                // No command was recognized: name the word that was meant as one.
                std::string word;
                for (int i = 1; i < argc && word.empty(); ++i) {
                    const std::string& arg = args[std::size_t(i)];
                    if (arg.empty() || arg[0] != '-') {
                        word = arg;
                    } else if (arg.find('=') == std::string::npos) {
                        // The value of a global option is not the command.
                        const CLI::Option* option = app.get_option_no_throw(arg);
                        if (option && option->get_items_expected_min() > 0) ++i;
                    }
                }
                if (word.empty())
                    return fail("", kUsageStatus, "no COMMAND given",
                                tool.name + ": no COMMAND given\n\n" + app.help());
                const std::string message = "unknown command '" + word + "'";
                return fail("", kUsageStatus, message,
                            tool.name + ": " + message + " (see " + tool.name + " --help)\n");
            }
            return usage(CommandWords(at, &app), e.what());
        }
        CLI::App* chosen = Chosen(&app);
        for (const auto& [leaf, command] : leaves) {
            if (leaf != chosen) continue;
            running = CommandWords(leaf, &app);
            try {
                if (tool.prepare) tool.prepare();
                return command->run();
            } catch (const UsageError& e) {
                return usage(running, e.what());
            }
        }
        return fail("", kUsageStatus, "no command",
                    tool.name + ": no command (see " + tool.name + " --help)\n");
    } catch (const UsageError& e) {
        return usage(running, e.what());
    } catch (const std::exception& e) {
        const int status = tool.statusOf ? tool.statusOf(e) : 0;
        return fail(running, status != 0 ? status : 1, e.what(),
                    tool.name + ": " + e.what() + "\n");
    }
}

}  // namespace vesk2::cli
