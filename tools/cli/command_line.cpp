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

int RunTool(const Tool& tool, const std::vector<std::string>& args) {
    const Utf8Console console;
    const int argc = int(args.size());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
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
        } catch (const CLI::CallForHelp& e) {
            return app.exit(e);
        } catch (const CLI::CallForAllHelp& e) {
            return app.exit(e);
        } catch (const CLI::CallForVersion&) {
            std::printf("%s\n", tool.version.c_str());
            return 0;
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
                if (word.empty()) {
                    std::fprintf(stderr, "%s: no COMMAND given\n\n%s", tool.name.c_str(),
                                 app.help().c_str());
                } else {
                    std::fprintf(stderr, "%s: unknown command '%s' (see %s --help)\n",
                                 tool.name.c_str(), word.c_str(), tool.name.c_str());
                }
                return kUsageStatus;
            }
            std::string where = tool.name;
            for (CLI::App* p = at; p && p != &app; p = p->get_parent())
                where.insert(tool.name.size(), " " + p->get_name());
            std::fprintf(stderr, "%s: %s\n(see %s --help)\n", where.c_str(), e.what(),
                         where.c_str());
            return kUsageStatus;
        }
        CLI::App* chosen = Chosen(&app);
        for (const auto& [leaf, command] : leaves) {
            if (leaf != chosen) continue;
            try {
                if (tool.prepare) tool.prepare();
                return command->run();
            } catch (const UsageError& e) {
                std::string where = tool.name;
                for (CLI::App* p = leaf; p && p != &app; p = p->get_parent())
                    where.insert(tool.name.size(), " " + p->get_name());
                std::fprintf(stderr, "%s: %s\n(see %s --help)\n", where.c_str(), e.what(),
                             where.c_str());
                return kUsageStatus;
            }
        }
        std::fprintf(stderr, "%s: no command (see %s --help)\n", tool.name.c_str(),
                     tool.name.c_str());
        return kUsageStatus;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n(see %s --help)\n", tool.name.c_str(), e.what(),
                     tool.name.c_str());
        return kUsageStatus;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tool.name.c_str(), e.what());
        int status = tool.statusOf ? tool.statusOf(e) : 0;
        return status != 0 ? status : 1;
    }
}

}  // namespace vesk2::cli
