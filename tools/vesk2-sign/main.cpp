// vesk2-sign: makes keys, certificates, signatures, revocation lists, ACL
// entries, certificate files and manifests.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace {

std::vector<sign::Command> AllCommands() {
    return {sign::KeyCommand(),  sign::HashCommand(),     sign::CertCommand(),
            sign::SignCommand(), sign::CheckCommand(),    sign::CrlCommand(),
            sign::AclCommand(),  sign::CertFileCommand(), sign::ManifestCommand(),
            sign::ShowCommand()};
}

void Overview(std::FILE* out, const std::vector<sign::Command>& commands) {
    std::fprintf(out, "usage: vesk2-sign COMMAND [options]\n\ncommands:\n");
    for (const auto& c : commands) {
        std::string first = c.about.substr(0, c.about.find('\n'));
        std::fprintf(out, "  %-10s %s\n", c.name.c_str(), first.c_str());
    }
    std::fprintf(out, "\nvesk2-sign COMMAND --help describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
    auto commands = AllCommands();
    if (argc < 2) {
        Overview(stderr, commands);
        return 2;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        Overview(stdout, commands);
        return 0;
    }
    for (const auto& c : commands) {
        if (c.name != name) continue;
        try {
            sign::Args args(c.options, argc, argv, 2);
            if (args.WantsHelp()) {
                sign::PrintHelp(c.usage, c.about, c.options);
                return 0;
            }
            return c.run(args);
        } catch (const sign::UsageError& e) {
            std::fprintf(stderr, "vesk2-sign %s: %s\n(see vesk2-sign %s --help)\n", name.c_str(),
                         e.what(), name.c_str());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vesk2-sign %s: %s\n", name.c_str(), e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "vesk2-sign: unknown command '%s' (see vesk2-sign --help)\n",
                 name.c_str());
    return 2;
}
