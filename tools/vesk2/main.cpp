// SPDX-License-Identifier: Apache-2.0
// vesk2: verify folders against signed manifests, on the library's exports.
#include <cstdio>
#include <string>
#include <vector>

#include "cert_commands.h"
#include "cli/command_line.h"
#include "cli/system.h"
#include "cli_dates.h"
#include "cli_output.h"
#include "failure_report.h"
#include "vesk2.h"

using namespace vesk2::cli;

namespace {

// The codes in brackets are result codes of the library, the leading digits the statuses of this
// tool. The text is kept by hand, so a changed mapping needs a change here too.
const char kFooter[] =
    "Exit status: 0 success; 1 another failure; 2 bad usage; 3 content differs from what\n"
    "was signed (22, 5, 74, 21); 4 not trusted or not authorized (31, 67, 36, 51, 54...);\n"
    "5 revoked (66, 68, 73); 6 malformed input; 7 an input is not there. When the tool\n"
    "names a cause on standard error, the status is that cause's.";

// Whether the arguments ask for a flag (before "--", which ends the
// options): `long` as a word, or `letter` alone or among short flags
// ("-qv"). Read from the words themselves, for the errors of a command line
// that did not parse.
bool Asked(const std::vector<std::string>& args, const char* longName, char letter) {
    // Starts at 1 to step over the program name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        if (arg == longName) return true;
        // Every character after the dash must be q or v, so "-qv" counts for 'q' but "-j4" never
        // does. A letter of 0 turns this test off for a flag without a short form.
        if (letter && arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
            arg.find_first_not_of("qv", 1) == std::string::npos &&
            arg.find(letter) != std::string::npos)
            return true;
    }
    return false;
}

std::string VersionText() {
    const unsigned number = Vesk2VersionNumber();
    // The number packs three parts as major * 10000 + minor * 100 + patch: 10203 gives 10203 /
    // 10000 = 1, 102 % 100 = 2 and 10203 % 100 = 3, shown as 1.2.3. Minor and patch therefore have
    // to stay below 100.
    return "vesk2 " + BuildVersion() + "\nlibrary " + std::to_string(number / 10000) + "." +
           std::to_string(number / 100 % 100) + "." + std::to_string(number % 100) + " (" +
           std::to_string(number) + ", build " + Vesk2VersionExtraA() + ")";
}

}  // namespace

namespace vesk2::cli {

// The default folders are the library's: the per-user and the common
// application-data folders of the system, with Kavrin/Vesk2 beneath.
#if defined(_WIN32)
const char kStoreNotes[] =
    "Stores: the home store (certificate files, HOME\\cert) is --home, else VESK2_HOME, else\n"
    "%APPDATA%\\Kavrin\\Vesk2; the global store (ACL entries in GLOBAL\\acl, revocation lists\n"
    "in GLOBAL\\cert) is --global, else VESK2_GLOBAL, else %ProgramData%\\Kavrin\\Vesk2. The\n"
    "ACL is every *.acl of GLOBAL\\acl (and of --acl-dir for verify).";
#else
// The option and the variable are looked up in this order by tool.prepare in main. A change there
// has to be made in the texts of both platforms.
const char kStoreNotes[] =
    "Stores: the home store (certificate files, HOME/cert) is --home, else VESK2_HOME, else\n"
    "$XDG_CONFIG_HOME/Kavrin/Vesk2 (~/.config/Kavrin/Vesk2); the global store (ACL entries\n"
    "in GLOBAL/acl, revocation lists in GLOBAL/cert) is --global, else VESK2_GLOBAL, else\n"
    "/var/lib/Kavrin/Vesk2. The ACL is every *.acl of GLOBAL/acl (and of --acl-dir for\n"
    "verify).";
#endif

// Turns an option's text into a time; 0 stands for an option that was not given, and RunVerify
// hands it on as such. Text that does not parse throws a UsageError naming the option, so that the
// two ends of a period can be told apart.
std::int64_t DateOption(const std::string& text, const char* option) {
    if (text.empty()) return 0;
    if (text == "now") return Now();
    auto value = ParseDate(text);
    if (!value) throw UsageError(std::string("bad date for ") + option + ": " + text);
    return *value;
}

}  // namespace vesk2::cli

int main(int argc, char** argv) {
    // Static, so the lambdas below reach them without a capture. The parser writes through
    // references to them, so they are filled only once the command line is parsed, and
    // tool.prepare reads them after that.
    static std::string home, global;
    Tool tool;
    tool.name = "vesk2";
    tool.about =
        "vesk2 verifies folders against signed manifests and reads certificates and "
        "revocation lists, through the vesk2 library.";
    tool.footer = std::string(kStoreNotes) + "\n" + kFooter;
    tool.version = VersionText();
    tool.globalOptions = [](CLI::App& app) {
        app.add_option("--home", home, "the home store folder (certificate files)")
            ->type_name("DIR");
        app.add_option("--global", global,
                       "the global store folder (ACL entries, revocation lists)")
            ->type_name("DIR");
        // These three flags write straight into the settings behind Output(), which the commands
        // and the progress line read.
        app.add_flag("--json", Output().json,
                     "one JSON object per command (docs/json.md, \"schema\": 1)");
        app.add_flag("-q,--quiet", Output().quiet, "print nothing; the exit status tells");
        app.add_flag("-v,--verbose", Output().verbose,
                     "also show the library's log lines of the call on standard error");
    };
    const std::vector<std::string> args = Utf8Arguments(argc, argv);
    // Read before parsing, as Output() may not be filled yet when an error is reported. The
    // lambdas below hold both results by reference, so they must outlive RunTool.
    const bool jsonAsked = Asked(args, "--json", 0);
    const bool quietAsked = Asked(args, "--quiet", 'q');
    // With --json an error is one object too; -q prints nothing.
    tool.failed = [&](const std::string& command, int status, const std::string& message) {
        // Either source is enough for each flag, and quiet wins: "-q --json" prints no object.
        if (!(jsonAsked || Output().json) || quietAsked || Output().quiet) return;
        Json out{{"schema", kJsonSchema}};
        // An empty command name becomes null, so a reader can tell "no command" from a name.
        out["command"] = command.empty() ? Json(nullptr) : Json(command);
        out["exitStatus"] = status;
        // An error object has one of the two keys, never both: "usageError" for kUsageStatus,
        // "error" for any other status.
        out[status == kUsageStatus ? "usageError" : "error"] = message;
        PrintJson(out);
    };
    // Returns false with nothing printed when JSON was not asked for, and true once the text has
    // gone out as an object. It goes by the words of the command line alone, not by Output().
    tool.showText = [&](const std::string& what, const std::string& text) {
        if (!jsonAsked) return false;
        PrintJson(Json{{"schema", kJsonSchema}, {"command", what}, {"text", text}});
        return true;
    };
    tool.prepare = [] {
        // From here on the library's own messages cannot reach standard
        // output, and with -q they are not shown at all.
        SeparateLibraryOutput(Output().quiet);
        // Quiet wins over verbose when both are given.
        if (Output().verbose && !Output().quiet) ShowLibraryLines();
        Stores().home = home.empty() ? GetEnvironment("VESK2_HOME") : home;
        Stores().global = global.empty() ? GetEnvironment("VESK2_GLOBAL") : global;
        // Only a folder given as an option is handed to the library here; one from the environment
        // is just noted in Stores(). A refusal ends as a usage error.
        if (!home.empty() && Vesk2HomeDirectoryA(home.c_str()) != 0)
            throw UsageError("--home is too long");
        if (!global.empty() && Vesk2GlobalDirectoryA(global.c_str()) != 0)
            throw UsageError("--global is too long");
    };
    tool.commands = {VerifyCommand(), CompareCommand(), TelemetryCommand(), MessageCommand(),
                     CertCommand(),   CrlCommand(),     InitCommand()};
    return RunTool(tool, args);
}
