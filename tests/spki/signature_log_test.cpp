// SPDX-License-Identifier: Apache-2.0
// The log lines of Signature::Verify: one on an issuer mismatch, two on a
// failed verification, one on success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/tessl.h"
#include "key_fixtures.h"
#include "logging/log.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "spki/cert.h"
#include "spki/signature.h"
#include "spki_test_util.h"
#include "support/registry_hive.h"
#include "support/temp_dir.h"

namespace {

using vesk2::sexp::Ref;
using vesk2::spki::Cert;
using vesk2::spki::Signature;
using namespace spkitest;

// Points the logger at a fresh folder with level-5 messages let through,
// and reads the log back.
class VerifyLog {
  public:
    VerifyLog() {
        std::string root = dir_.path().string();
        std::string escaped;
        for (char c : root) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        // The emulated hive on Linux, the (Wine) registry on Windows, read
        // when the logger starts and removed after.
        vesk2test::WriteHive(vesk2::platform::RegistryHive::LocalMachine,
                             "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Kavrin\\ORN\\Logging]\r\n"
                             "\"RootPath\"=\"" +
                                 escaped +
                                 "\"\r\n"
                                 "\"LogLevel\"=dword:00000005\r\n");
        kv_orn_log_init(u"vesk2", u"vesk2-64", 4, 0);
        vesk2test::RemoveHive(vesk2::platform::RegistryHive::LocalMachine);
    }
    ~VerifyLog() { kv_orn_log_close(); }

    // The messages of Signature::Verify written so far.
    std::vector<std::string> Lines() const {
        // Messages still held by the logger have to reach the file before it is read, or the
        // newest lines would be missing from the result.
        kv_orn_log_flush();
        std::string bytes =
            vesk2test::ReadFile(dir_.path() / "Kavrin" / "Log" / "vesk2" / "vesk2-64.log");
        std::u16string text;
        // The log is UTF-16 with the low byte first, and the loop starts at 2 to step over the
        // byte order mark. The bytes 4B 00 give the character K. An empty file gives no text, and
        // an odd last byte is dropped by the bound i + 1.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        std::vector<std::string> lines;
        std::string all = vesk2::platform::ToUtf8(text);
        // Only lines ended by CR LF are taken; text after the last line end is left out. Each
        // search starts two characters past the previous end.
        for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            std::string line = all.substr(start, end - start);
            // Whatever the logger puts before the function name is cut off, so the expected lines
            // hold the message alone. Lines of other functions are dropped.
            std::size_t at = line.find("KvVesk2::Signature::Verify: ");
            if (at != std::string::npos) lines.push_back(line.substr(at));
        }
        return lines;
    }

  private:
    // Holds both the log folder named in the hive and the log file that Lines reads, so it has to
    // live as long as the logger runs.
    vesk2test::TempDir dir_;
};

vesk2::platform::Result Verify(const std::string& certText, const std::string& signatureText) {
    Ref<Cert> cert;
    EXPECT_EQ(ParseAs(certText, &cert), vesk2::platform::kOk);
    Ref<Signature> signature;
    EXPECT_EQ(ParseAs(signatureText, &signature), vesk2::platform::kOk);
    return signature->Verify(cert.Get());
}

TEST(SignatureLog, LinesOfEachOutcome) {
    VerifyLog log;
    vesk2::producer::Signer signer(RsaKey(0), vesk2::producer::SigAlg::RsaPss,
                                   vesk2::producer::HashAlg::Sha256);
    vesk2::producer::CertSpec parts;
    parts.issuer = signer.Public();
    parts.subject = RsaKey(1).Public();
    vesk2::producer::Sexp cert = vesk2::producer::MakeCert(parts);
    const std::string certText = Encoded(cert);
    const std::string signatureText = Encoded(signer.Sign(cert));

    parts.issuer = RsaKey(2).Public();
    vesk2::producer::Sexp other = vesk2::producer::MakeCert(parts);
    std::string badValue = signatureText;
    badValue[badValue.size() - 10] ^= 0x01;

    // A value longer than the key: the crypto module refuses it with a code
    // of its own, which is passed up and logged as unknown.
    const std::string longValue = Encoded(vesk2::producer::SignatureSexp(
        vesk2::producer::HashOf(cert, vesk2::producer::HashAlg::Sha256), signer.Public(), "rsa-pss",
        std::string(300, '\x01')));

    const std::string prefix = "KvVesk2::Signature::Verify: Signature verification ";
    struct Case {
        const char* what;
        std::string cert, signature;
        std::uint32_t code;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"success", certText, signatureText, 0, {prefix + "succeeded."}},
        {"issuer mismatch",
         Encoded(other),
         Encoded(signer.Sign(other)),
         VESK2_ERR_SIGNATURE,
         {prefix + "failed: VESK2_ERR_SIGNATURE"}},
        {"bad value",
         certText,
         badValue,
         VESK2_ERR_SIGNATURE,
         {prefix + "failed: 21", prefix + "failed: VESK2_ERR_SIGNATURE"}},
        {"module failure",
         certText,
         longValue,
         TESSL_ERR_BAD_LENGTH,
         {prefix + "failed: " + std::to_string(TESSL_ERR_BAD_LENGTH),
          prefix + "failed: VESK_UNKNOWN_ERROR"}},
        {"changed certificate",
         Encoded(vesk2::producer::MakeCert([&] {
             vesk2::producer::CertSpec changed = parts;
             changed.issuer = signer.Public();
             changed.propagate = true;
             return changed;
         }())),
         signatureText,
         VESK2_ERR_HASH_MISMATCH,
         {prefix + "failed: 22", prefix + "failed: VESK2_ERR_HASH_MISMATCH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t before = log.Lines().size();
        EXPECT_EQ(Verify(c.cert, c.signature).Code(), c.code);
        std::vector<std::string> lines = log.Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace
