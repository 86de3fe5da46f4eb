// vesk2 cert show|verify|find: certificate files through the library's
// certificate exports.
#include "cert_commands.h"

#include <cstdio>
#include <string>

#include "cli_output.h"
#include "command_support.h"
#include "vesk2.h"

namespace vesk2cli {
namespace {

const char kCertUsage[] =
    "usage: vesk2 cert show FILE [--json]\n"
    "       vesk2 cert verify FILE [--tag TEXT] [--not-before DATE] [--not-after DATE] [--json]\n"
    "       vesk2 cert find [FOLDER] [--json]\n"
    "\n"
    "FILE is a bare name in the home store (HOME/cert/NAME.cert) or a path\n"
    "(\".cert\" is added when missing).\n"
    "  show     print every certificate of the file: tag, owner, validity,\n"
    "           propagation, subject key and signature digest\n"
    "  verify   check the chain's signatures, its revocation status and its\n"
    "           authorization through the ACL for the tag (default: the first\n"
    "           certificate's own tag) within the period given (dates in UTC)\n"
    "  find     list the certificate files of FOLDER (default: the home store)\n"
    "Exit status: 0 when the result code is 0, 1 otherwise, 2 for a usage error.\n";

// The printable hash element "(hash ALG DIGEST)" of a record, its digest
// in raw bytes, split into the algorithm name and the digest's hex digits.
struct SignatureDigest {
    std::string algorithm;
    std::string digest;
};

SignatureDigest ReadSignature(const Vesk2CertRecord& record) {
    SignatureDigest out;
    if (!record.signature) return out;
    const std::string text(record.signature, record.signatureLength);
    const std::string prefix = "(hash ";
    const std::size_t space = text.find(' ', prefix.size());
    if (text.compare(0, prefix.size(), prefix) != 0 || space == std::string::npos ||
        text.back() != ')') {
        out.digest = HexBytes(text.data(), text.size());
        return out;
    }
    out.algorithm = text.substr(prefix.size(), space - prefix.size());
    out.digest = HexBytes(text.data() + space + 1, text.size() - space - 2);
    return out;
}

void PrintRecordText(const Vesk2CertRecord& record, int index) {
    const SignatureDigest signature = ReadSignature(record);
    std::printf("certificate %d:\n", index);
    std::printf("  tag:        %s\n", record.tag ? record.tag : "-");
    std::printf("  owner:      %s\n", record.owner ? record.owner : "-");
    std::printf("  not before: %s\n", BoundText(record.notBefore).c_str());
    std::printf("  not after:  %s\n", BoundText(record.notAfter).c_str());
    std::printf("  propagate:  %s\n", record.propagate ? "yes" : "no");
    if (record.publicKey) {
        std::printf("  key:        %u bytes (DER)\n", record.publicKeyLength);
    } else {
        std::printf("  key:        - (the subject is not a public key)\n");
    }
    std::printf("  signature:  %s %s\n", signature.algorithm.c_str(), signature.digest.c_str());
}

std::string RecordJson(const Vesk2CertRecord& record) {
    const SignatureDigest signature = ReadSignature(record);
    std::string out = "{\"tag\": " + OptionalJson(record.tag);
    out += ", \"owner\": " + OptionalJson(record.owner);
    out += ", \"notBefore\": " + BoundJson(record.notBefore);
    out += ", \"notBeforeSeconds\": " + std::to_string(record.notBefore);
    out += ", \"notAfter\": " + BoundJson(record.notAfter);
    out += ", \"notAfterSeconds\": " + std::to_string(record.notAfter);
    out += std::string(", \"propagate\": ") + (record.propagate ? "true" : "false");
    out += ", \"subjectKey\": ";
    out += record.publicKey ? JsonString(HexBytes(record.publicKey, record.publicKeyLength))
                            : std::string("null");
    out += ", \"signature\": {\"hash\": " + JsonString(signature.algorithm) +
           ", \"digest\": " + JsonString(signature.digest) + "}}";
    return out;
}

int Show(Args& args, bool json) {
    auto pos = args.Positional();
    if (pos.size() != 1) throw UsageError{"cert show takes one FILE"};
    Vesk2CertRecord* first = nullptr;
    const std::uint32_t code = Vesk2CertReadA(&first, pos[0].c_str());
    if (code != 0) return PrintResult(code, json);
    if (json) {
        std::string list;
        for (const Vesk2CertRecord* r = first; r; r = r->next) {
            list += (list.empty() ? "" : ", ") + RecordJson(*r);
        }
        std::printf("{\"code\": 0, \"message\": %s, \"certificates\": [%s]}\n",
                    JsonString(Message(0)).c_str(), list.c_str());
    } else {
        int index = 1;
        for (const Vesk2CertRecord* r = first; r; r = r->next) PrintRecordText(*r, index++);
        if (!first) std::printf("no certificates\n");
    }
    if (first) Vesk2CertFree(first);
    return 0;
}

int Verify(Args& args, bool json) {
    auto tag = args.Value("--tag");
    const std::int64_t notBefore = DateValue(args, "--not-before");
    const std::int64_t notAfter = DateValue(args, "--not-after");
    auto pos = args.Positional();
    if (pos.size() != 1) throw UsageError{"cert verify takes one FILE"};
    if (tag) {
        return PrintResult(Vesk2CertVerifyFileA(pos[0].c_str(), tag->c_str(), notBefore, notAfter),
                           json);
    }
    // Without a tag: the first certificate's own tag, as its record gives it.
    Vesk2CertRecord* first = nullptr;
    std::uint32_t code = Vesk2CertReadA(&first, pos[0].c_str());
    if (code == 0 && first) {
        code = Vesk2CertVerify(first, first->tag ? first->tag : "", notBefore, notAfter);
        Vesk2CertFree(first);
    } else if (code == 0) {
        code = Vesk2CertVerifyFileA(pos[0].c_str(), "", notBefore, notAfter);
    }
    return PrintResult(code, json);
}

int Find(Args& args, bool json) {
    auto pos = args.Positional();
    if (pos.size() > 1) throw UsageError{"cert find takes at most one FOLDER"};
    FileItem* list = CertFindA(pos.empty() ? nullptr : pos[0].c_str());
    const std::vector<Entry> names = ReadList(list);
    if (json) {
        std::string items;
        for (const Entry& e : names) items += (items.empty() ? "" : ", ") + JsonString(e.name);
        std::printf("{\"certificates\": [%s]}\n", items.c_str());
    } else {
        for (const Entry& e : names) std::printf("%.*s\n", int(e.name.size()), e.name.data());
    }
    FreeFileItemList(list);
    return 0;
}

}  // namespace

int CertCommand(Args& args, bool json) {
    const std::string action = args.TakeFirst();
    if (action == "--help" || args.Flag("--help")) return std::fputs(kCertUsage, stdout), 0;
    if (action.empty()) throw UsageError{"cert takes show, verify or find"};
    if (action == "show") return Show(args, json);
    if (action == "verify") return Verify(args, json);
    if (action == "find") return Find(args, json);
    throw UsageError{"unknown cert command " + action};
}

}  // namespace vesk2cli
