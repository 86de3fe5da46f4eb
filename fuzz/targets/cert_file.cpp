// SPDX-License-Identifier: Apache-2.0
// A certificate file read and verified for (tag (install)) against the
// fixed trust store. A chain the library accepts must check out
// independently: every certificate's signature through the producer
// toolkit's own libcrypto code, and one certificate issued by the key the
// ACL trusts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "stores/cert_sequence.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;

namespace {
SExpression* g_tag = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Sandbox();
    fuzzsupport::WriteTrustStore();
    fuzzsupport::Check(ParsePlain(&g_tag, "(install)", "tag", nullptr).ok(), "tag");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesk2::sexp::ByteBuffer::kDefaultLimit) return 0;
    vesk2::sexp::ByteBuffer source;
    if (!source.AttachCopy(data, static_cast<std::int32_t>(size)).ok()) return 0;
    CertSequence* read = nullptr;
    if (!CertSequence::Parse(&read, &source, nullptr).ok()) {
        fuzzsupport::Check(read == nullptr, "a failed read left a sequence");
        return 0;
    }
    Ref<CertSequence> sequence(read);
    if (sequence->Verify(nullptr, g_tag, nullptr, nullptr).ok())
        fuzzsupport::CheckChainIndependently(
            std::string_view(reinterpret_cast<const char*>(data), size), "an accepted chain");
    return 0;
}
