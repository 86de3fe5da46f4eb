// vesk2 crl show|verify|find|import: revocation-list sequences through the
// library's revocation-list exports.
#include <cstdio>
#include <string>

#include "cert_commands.h"
#include "cli_output.h"
#include "command_support.h"
#include "vesk2.h"

namespace vesk2cli {
namespace {

const char kCrlUsage[] =
    "usage: vesk2 crl show FILE [--json]\n"
    "       vesk2 crl verify FILE [--tag TEXT] [--not-before DATE] [--not-after DATE] [--json]\n"
    "       vesk2 crl find TAG [--json]\n"
    "       vesk2 crl import FOLDER [--json]\n"
    "\n"
    "FILE is a path, or a bare name in the global store (GLOBAL/cert/NAME.crl); a\n"
    "path where no file lies is looked up in the store under its file name.\n"
    "  show     print the list's tag and validity\n"
    "  verify   check that an authority of the ACL issued the list; with --tag the\n"
    "           list's tag must be exactly that text; with both dates the list\n"
    "           must be valid at some time between them (dates in UTC)\n"
    "  find     the stored list whose tag is TAG, e.g. '(revoke updates)'\n"
    "  import   offer every *.crl of FOLDER to the store: a list that verifies\n"
    "           replaces the stored one of its tag when that one ends no later\n"
    "Exit status: 0 when the result code is 0, 1 otherwise, 2 for a usage error.\n";

int PrintRecord(std::uint32_t code, Vesk2CrlRecord* record, bool json) {
    if (code != 0 || !record) return PrintResult(code, json);
    if (json) {
        std::printf(
            "{\"code\": 0, \"message\": %s, \"tag\": %s, \"notBefore\": %s, "
            "\"notBeforeSeconds\": %lld, \"notAfter\": %s, \"notAfterSeconds\": %lld}\n",
            JsonString(Message(0)).c_str(), OptionalJson(record->tag).c_str(),
            BoundJson(record->notBefore).c_str(), (long long)record->notBefore,
            BoundJson(record->notAfter).c_str(), (long long)record->notAfter);
    } else {
        std::printf("tag:        %s\n", record->tag ? record->tag : "-");
        std::printf("not before: %s\n", BoundText(record->notBefore).c_str());
        std::printf("not after:  %s\n", BoundText(record->notAfter).c_str());
    }
    Vesk2CrlFree(record);
    return 0;
}

std::string OnePositional(Args& args, const char* what) {
    auto pos = args.Positional();
    if (pos.size() != 1) throw UsageError{std::string("crl ") + what};
    return pos[0];
}

int Show(Args& args, bool json) {
    const std::string path = OnePositional(args, "show takes one FILE");
    Vesk2CrlRecord* record = nullptr;
    const std::uint32_t code = Vesk2CrlReadA(&record, path.c_str(), nullptr);
    return PrintRecord(code, record, json);
}

int Verify(Args& args, bool json) {
    auto tag = args.Value("--tag");
    const std::int64_t notBefore = DateValue(args, "--not-before");
    const std::int64_t notAfter = DateValue(args, "--not-after");
    const std::string path = OnePositional(args, "verify takes one FILE");
    return PrintResult(Vesk2CrlVerifyFileA(path.c_str(), tag ? tag->c_str() : nullptr, notBefore,
                                           notAfter, nullptr),
                       json);
}

int Find(Args& args, bool json) {
    const std::string tag = OnePositional(args, "find takes one TAG");
    Vesk2CrlRecord* record = nullptr;
    const std::uint32_t code = Vesk2CrlFindA(&record, tag.c_str(), nullptr);
    return PrintRecord(code, record, json);
}

int Import(Args& args, bool json) {
    const std::string folder = OnePositional(args, "import takes one FOLDER");
    return PrintResult(Vesk2CrlImportA(folder.c_str(), nullptr), json);
}

}  // namespace

int CrlCommand(Args& args, bool json) {
    const std::string action = args.TakeFirst();
    if (action == "--help" || args.Flag("--help")) return std::fputs(kCrlUsage, stdout), 0;
    if (action.empty()) throw UsageError{"crl takes show, verify, find or import"};
    if (action == "show") return Show(args, json);
    if (action == "verify") return Verify(args, json);
    if (action == "find") return Find(args, json);
    if (action == "import") return Import(args, json);
    throw UsageError{"unknown crl command " + action};
}

}  // namespace vesk2cli
