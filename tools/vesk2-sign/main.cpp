// SPDX-License-Identifier: Apache-2.0
// vesk2-sign: makes keys, certificates, signatures, revocation lists, ACL
// entries, certificate files and manifests.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/system.h"
#include "commands.h"
#include "producer/token.h"

namespace {

// Starts the program: collects the commands, wraps each in the entry type of the shared
// command-line code and hands the table to RunTool with the arguments as UTF-8. For each command,
// one callback declares the options on a CLI11 subcommand and remembers that subcommand, and a
// second one reads the values from it and runs the body. StatusOf supplies the exit status for an
// exception and has to agree with the footer text.
std::vector<vesk2::sign::Command> AllCommands() {
    return {
        vesk2::sign::InitCommand(),     vesk2::sign::KeyCommand(),  vesk2::sign::HashCommand(),
        vesk2::sign::CertCommand(),     vesk2::sign::SignCommand(), vesk2::sign::CheckCommand(),
        vesk2::sign::CrlCommand(),      vesk2::sign::AclCommand(),  vesk2::sign::CertFileCommand(),
        vesk2::sign::ManifestCommand(), vesk2::sign::ShowCommand()};
}

const char kFooter[] =
    "Exit status: 0 success (warnings go to standard error), 1 bad input (an unreadable\n"
    "file, a malformed S-expression, a wrong key kind, a name the verifier would refuse),\n"
    "2 bad usage (a malformed pkcs11: URI among them). Keys in PKCS#11 tokens: 3 the\n"
    "module is missing or not a PKCS#11 module, 4 no such token, 5 the PIN was refused\n"
    "or not given, 6 the PIN is locked, 7 no such key in the token, 8 the key cannot\n"
    "sign. Nothing is written when a command fails.\n"
    "vesk2-sign writes files only where its options name them; `vesk2-sign init DIR`\n"
    "makes DIR/store/global (ACL entries in global/acl, revocation lists in\n"
    "global/cert) and DIR/store/home (certificate files in home/cert), the folders\n"
    "vesk2 reads with --global and --home (or VESK2_GLOBAL and VESK2_HOME).";

// The exit status of each way a token can fail, as the footer lists them.
int StatusOf(const std::exception& error) {
    // A pointer dynamic_cast gives null for other exception types, so an error that is not a
    // TokenError gets the general status 1.
    const auto* token = dynamic_cast<const vesk2::producer::TokenError*>(&error);
    if (!token) return 1;
    using vesk2::producer::TokenFailure;
    switch (token->Failure()) {
        case TokenFailure::BadUri:
            return 2;
        case TokenFailure::Module:
            return 3;
        case TokenFailure::NoToken:
            return 4;
        case TokenFailure::WrongPin:
            return 5;
        case TokenFailure::PinLocked:
            return 6;
        case TokenFailure::NoObject:
            return 7;
        case TokenFailure::CannotSign:
            return 8;
        // Has no status of its own and falls through to 1. With no default case, compilers can
        // warn when a new TokenFailure value is left unhandled.
        case TokenFailure::Unsupported:
            break;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The callbacks below keep references to these elements, so the vector must outlive them and
    // must not be changed once the loop has begun.
    static const std::vector<vesk2::sign::Command> commands = AllCommands();
    vesk2::cli::Tool tool;
    tool.name = "vesk2-sign";
    tool.about =
        "vesk2-sign makes what the vesk2 library reads: keys, certificates, signatures, "
        "revocation lists, ACL entries, certificate files and signed manifests.";
    tool.footer = kFooter;
    tool.statusOf = StatusOf;
    tool.version = "vesk2-sign " + vesk2::cli::BuildVersion();
    for (const vesk2::sign::Command& c : commands) {
        vesk2::cli::Command entry;
        entry.name = c.name;
        entry.about = c.about;
        entry.usage = c.usage;
        // A shared cell that is null until the options callback stores the subcommand's address.
        // Both lambdas copy the shared_ptr and so see the same cell; options must run before run,
        // which dereferences the address.
        auto app = std::make_shared<CLI::App*>(nullptr);
        entry.options = [&c, app](CLI::App& sub) {
            *app = &sub;
            vesk2::sign::Args::Declare(sub, c.options);
        };
        entry.run = [&c, app] { return c.run(vesk2::sign::Args(**app, c.options)); };
        tool.commands.push_back(std::move(entry));
    }
    return vesk2::cli::RunTool(tool, vesk2::cli::Utf8Arguments(argc, argv));
}
