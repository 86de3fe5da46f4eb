// SPDX-License-Identifier: Apache-2.0
// A revocation-list sequence read and verified against the fixed ACL. A
// sequence the library accepts must check out independently: its
// signatures through the producer toolkit's libcrypto code, its covering
// certificate issued by the key the ACL trusts.
#include "stores/crl_sequence.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sexp/byte_buffer.h"
#include "sexp/ref.h"
#include "stores/acl_entry.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_env.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;

namespace {
SExpression* g_acl = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Sandbox();
    fuzzsupport::WriteTrustStore();
    fuzzsupport::Check(AclEntry::Import(&g_acl, nullptr, nullptr, nullptr).ok(), "no ACL");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesk2::sexp::ByteBuffer::kDefaultLimit) return 0;
    vesk2::sexp::ByteBuffer source;
    if (!source.AttachCopy(data, static_cast<std::int32_t>(size)).ok()) return 0;
    Ref<CrlSequence> sequence(new CrlSequence(nullptr));
    sequence->SetStoreLocation(kLocationGlobal);
    if (!sequence->ParseSequence(&source).ok()) return 0;
    if (sequence->VerifySelf(g_acl).ok()) {
        fuzzsupport::Check(sequence->IsVerified(), "verified but not marked");
        fuzzsupport::CheckChainIndependently(
            std::string_view(reinterpret_cast<const char*>(data),
                             static_cast<std::size_t>(source.Position())),
            "an accepted revocation-list sequence");
    }
    return 0;
}
