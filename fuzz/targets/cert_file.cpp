// A certificate file read and verified for (tag (install)) against the
// fixed trust store.
#include <cstddef>
#include <cstdint>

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
}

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
    sequence->Verify(nullptr, g_tag, nullptr, nullptr);
    return 0;
}
