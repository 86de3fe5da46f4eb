// SPDX-License-Identifier: Apache-2.0
// A certificate followed by its signature, as a chain holds them. When the
// library accepts the signature, the independent check of the producer
// toolkit's libcrypto code over the same bytes must accept it too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "producer/producer.h"
#include "sexp/byte_buffer.h"
#include "sexp/ref.h"
#include "spki/cert.h"
#include "spki/signature.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::spki;
using fuzzsupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesk2::sexp::ByteBuffer::kDefaultLimit) return 0;
    vesk2::sexp::ByteBuffer source;
    if (!source.AttachCopy(data, static_cast<std::int32_t>(size)).ok()) return 0;
    Ref<Cert> cert(new Cert(nullptr));
    if (!cert->Parse(&source).ok()) return 0;
    std::int32_t certEnd = source.Position();
    Ref<Signature> signature(new Signature(nullptr));
    if (!signature->Parse(&source).ok()) return 0;
    if (!signature->Verify(cert.Get()).ok()) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        std::size_t position = 0;
        vesk2::producer::Sexp certRead =
            vesk2::producer::ReadExpression(bytes.substr(0, certEnd), position);
        vesk2::producer::Sexp signatureRead =
            vesk2::producer::ReadOne(bytes.substr(certEnd, source.Position() - certEnd));
        Check(fuzzsupport::SignatureHolds(signatureRead, certRead),
              "a signature accepted that libcrypto refuses");
    } catch (const vesk2::producer::Error&) {
        // The producer's stricter reader refuses the form; nothing to compare.
    }
    return 0;
}
