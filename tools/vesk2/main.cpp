// vesk2: verify folders against signed manifests, on the library's exports.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cert_commands.h"
#include "cli_args.h"
#include "cli_output.h"
#include "command_support.h"
#include "vesk2.h"

using namespace vesk2cli;

namespace {

const char kUsage[] =
    "usage: vesk2 [--home DIR] [--global DIR] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  verify FOLDER MANIFEST --tag TEXT   verify a folder against its manifest\n"
    "  compare MANIFEST1 MANIFEST2         compare two manifests' bodies\n"
    "  telemetry --tag TEXT [FOLDER MANIFEST]...\n"
    "                                      verify each pair, then print the telemetry text\n"
    "  message CODE                        print the message of a result code\n"
    "  cert show|verify|find ...           read, verify and list certificate files\n"
    "  crl show|verify|find|import ...     read, verify, look up and import revocation lists\n"
    "  init                                bind the crypto module and report it\n"
    "\n"
    "  --home DIR     the per-user store directory (certificates)\n"
    "  --global DIR   the machine-wide store directory (ACL entries, revocation lists)\n"
    "  --json         machine-readable output: one JSON object per command, the lists\n"
    "                 in the library's order (the entry checked last first); the\n"
    "                 text output sorts them by name\n"
    "Exit status: 0 for success, 1 when the library reports a failure, 2 for a usage error.\n"
    "Run 'vesk2 COMMAND --help' for a command's options.\n";

const char kVerifyUsage[] =
    "usage: vesk2 verify FOLDER MANIFEST --tag TEXT [options]\n"
    "  --tag TEXT             the authorization the signer must hold, e.g. '(install (folder x))'\n"
    "  --acl-dir DIR          a further folder of ACL entries\n"
    "  --fail-on-extra        fail (74) when the folder holds entries the manifest lacks\n"
    "  --signed-folders-only  refuse (24) manifests that sign only files\n"
    "  --ignore NAME          leave an entry out (relative, e.g. sub/name); repeatable\n"
    "  --not-before DATE      the period to check, as YYYY-MM-DD_HH:MM:SS or ISO 8601 (UTC)\n"
    "  --not-after DATE\n"
    "  -j N                   hash files on N threads (default: one per core; 1: one thread)\n"
    "  --json                 machine-readable output\n"
    "Exit status: 0 when the result code is 0, 1 otherwise, 2 for a usage error.\n";

const char kCompareUsage[] =
    "usage: vesk2 compare MANIFEST1 MANIFEST2 [-j N] [--json]\n"
    "Reads both manifests (signatures checked, authorization not) and lists entries\n"
    "missing from MANIFEST2 (missing), only in MANIFEST2 (extra) and differing (invalid).\n";

const char kTelemetryUsage[] =
    "usage: vesk2 telemetry --tag TEXT [FOLDER MANIFEST]...\n"
    "Verifies each folder against its manifest, then prints the telemetry text.\n";

const char kMessageUsage[] = "usage: vesk2 message CODE\n";

Outcome Collect(Vesk2ManifestContext* ctx, std::uint32_t code) {
    Outcome out;
    out.code = code;
    out.timeOfSigning = GetTimeOfSigning(ctx);
    out.lists[0] = ReadList(GetValidEntries(ctx));
    out.lists[1] = ReadList(GetInvalidEntries(ctx));
    out.lists[2] = ReadList(GetMissingEntries(ctx));
    out.lists[3] = ReadList(GetExtraEntries(ctx));
    return out;
}

int Fail(std::uint32_t code, bool json) {
    Outcome out;
    out.code = code;
    PrintOutcome(out, json, false);
    return 1;
}

// The threads of -j N: every core when the option is not given.
std::uint32_t ThreadCount(Args& args) {
    auto text = args.Value("-j");
    if (!text) {
        unsigned cores = std::thread::hardware_concurrency();
        return cores ? cores : 1;
    }
    char* end = nullptr;
    unsigned long count = std::strtoul(text->c_str(), &end, 10);
    if (text->empty() || *end || count == 0 || count > 4096)
        throw UsageError{"-j takes a number of threads from 1 on: " + *text};
    return std::uint32_t(count);
}

int Verify(Args& args, bool json) {
    if (args.Flag("--help")) return std::fputs(kVerifyUsage, stdout), 0;
    auto tag = args.Value("--tag");
    auto aclDir = args.Value("--acl-dir");
    bool failOnExtra = args.Flag("--fail-on-extra");
    bool signedFoldersOnly = args.Flag("--signed-folders-only");
    auto ignored = args.Values("--ignore");
    std::uint32_t threads = ThreadCount(args);
    std::int64_t notBefore = DateValue(args, "--not-before");
    std::int64_t notAfter = DateValue(args, "--not-after");
    auto pos = args.Positional();
    if (pos.size() != 2) throw UsageError{"verify takes FOLDER and MANIFEST"};
    if (!tag) throw UsageError{"verify needs --tag"};

    Vesk2ManifestContext* ctx = nullptr;
    std::uint32_t r = CreateManifestContextA(&ctx, pos[0].c_str(), pos[1].c_str(), tag->c_str());
    if (r != 0) return Fail(r, json);
    if (failOnExtra) FailOnExtraEntries(ctx);
    if (signedFoldersOnly) AllowOnlySignedFolders(ctx);
    if (aclDir) SetExtraAclDirectoryA(ctx, aclDir->c_str());
    for (const auto& name : ignored) AddIgnoredEntryA(ctx, name.c_str());
    SetVerifyThreads(ctx, threads);
    r = VerifyManifest(ctx, notBefore, notAfter);
    PrintOutcome(Collect(ctx, r), json, true);
    DeleteManifestContext(ctx);
    return r == 0 ? 0 : 1;
}

int Compare(Args& args, bool json) {
    if (args.Flag("--help")) return std::fputs(kCompareUsage, stdout), 0;
    std::uint32_t threads = ThreadCount(args);
    auto pos = args.Positional();
    if (pos.size() != 2) throw UsageError{"compare takes MANIFEST1 and MANIFEST2"};
    Vesk2ManifestContext* ctx = nullptr;
    std::uint32_t r = CreateManifestContextA(&ctx, ".", pos[0].c_str(), "");
    if (r != 0) return Fail(r, json);
    SetVerifyThreads(ctx, threads);
    r = CompareManifestA(ctx, pos[1].c_str());
    PrintOutcome(Collect(ctx, r), json, false);
    DeleteManifestContext(ctx);
    return r == 0 ? 0 : 1;
}

int Telemetry(Args& args, bool json) {
    if (args.Flag("--help")) return std::fputs(kTelemetryUsage, stdout), 0;
    auto tag = args.Value("--tag");
    auto pos = args.Positional();
    if (pos.size() % 2 != 0) throw UsageError{"telemetry takes FOLDER MANIFEST pairs"};
    if (!pos.empty() && !tag) throw UsageError{"telemetry needs --tag with FOLDER MANIFEST pairs"};
    for (std::size_t i = 0; i < pos.size(); i += 2) {
        Vesk2ManifestContext* ctx = nullptr;
        if (CreateManifestContextA(&ctx, pos[i].c_str(), pos[i + 1].c_str(), tag->c_str()) == 0) {
            VerifyManifest(ctx, 0, 0);
            DeleteManifestContext(ctx);
        }
    }
    const char* text = Vesk2GetTelemetry();
    if (json)
        std::printf("{\"telemetry\": %s}\n", JsonString(text ? text : "").c_str());
    else
        std::printf("%s\n", text ? text : "");
    return 0;
}

int MessageCommand(Args& args, bool json) {
    if (args.Flag("--help")) return std::fputs(kMessageUsage, stdout), 0;
    auto pos = args.Positional();
    if (pos.size() != 1) throw UsageError{"message takes one CODE"};
    char* end = nullptr;
    long long code = std::strtoll(pos[0].c_str(), &end, 0);
    if (!end || *end) throw UsageError{"not a number: " + pos[0]};
    std::string text = Message(std::uint32_t(code));
    if (json)
        std::printf("{\"code\": %lld, \"message\": %s}\n", code, JsonString(text).c_str());
    else
        std::printf("%s\n", text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Store and output options may stand anywhere; the command is the
        // first remaining argument.
        Args args(argc, argv, 1);
        bool json = args.Flag("--json");
        if (auto home = args.Value("--home")) {
            if (Vesk2HomeDirectoryA(home->c_str()) != 0) throw UsageError{"--home is too long"};
        }
        if (auto global = args.Value("--global")) {
            if (Vesk2GlobalDirectoryA(global->c_str()) != 0)
                throw UsageError{"--global is too long"};
        }
        std::string command = args.TakeFirst();
        if (command.empty()) throw UsageError{"no command"};
        if (command == "--help" || command == "-h" || command == "help")
            return std::fputs(kUsage, stdout), 0;
        if (command == "verify") return Verify(args, json);
        if (command == "compare") return Compare(args, json);
        if (command == "telemetry") return Telemetry(args, json);
        if (command == "message") return MessageCommand(args, json);
        if (command == "cert") return CertCommand(args, json);
        if (command == "crl") return CrlCommand(args, json);
        if (command == "init") return InitCommand(args, json);
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vesk2: %s\n\n%s", e.message.c_str(), kUsage);
        return 2;
    }
}
