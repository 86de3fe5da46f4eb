// SPDX-License-Identifier: Apache-2.0
#include "spki/hash.h"

#include <cstring>
#include <utility>

#include "crypto/tessl.h"
#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::ByteString;
using sexp::DExpression;
using sexp::kHashRmd160;
using sexp::kHashSha1;
using sexp::kHashSha256;
using sexp::Ref;

namespace {

// Ties the name in the encoded form to the crypto module's id and to the digest length that Parse
// demands.
struct HashKind {
    const char* name;
    std::uint32_t id;
    std::uint32_t length;
};

// In the order in which a read algorithm atom is compared.
constexpr HashKind kHashKinds[] = {
    {"sha256", kHashSha256, 32},
    {"sha1", kHashSha1, 20},
    {"rmd160", kHashRmd160, 20},
};

}  // namespace

const char* HashAlgorithmName(std::uint32_t algorithmId) {
    for (const HashKind& kind : kHashKinds) {
        if (kind.id == algorithmId) return kind.name;
    }
    return nullptr;
}

platform::Result HashDigestLength(std::uint32_t algorithmId, std::uint32_t* length) {
    std::uint32_t info[TESSL_HASH_INFO_SIZE / 4] = {TESSL_HASH_INFO_SIZE};
    platform::Result result = platform::Result::FromCrypto(tessl_HashInfo(algorithmId, info));
    if (!result.ok()) return result;
    *length = info[TESSL_HASH_INFO_OFF_DIGEST_LEN / 4];
    return platform::kOk;
}

Hash::~Hash() {
    if (handle_) tessl_HashFree(handle_, CryptoHandle());
}

platform::Result Hash::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    platform::Result result = MatchText(buffer, "(4:hash");
    if (!result.ok()) return result;
    Ref<ByteString> algorithm;
    Ref<ByteString> value;
    if (!(result = ReadNewAtom(buffer, Context(), &algorithm)).ok()) return result;
    if (!(result = ReadNewAtom(buffer, Context(), &value)).ok()) return result;

    const HashKind* kind = nullptr;
    for (const HashKind& candidate : kHashKinds) {
        if (algorithm->EqualsText(candidate.name)) {
            kind = &candidate;
            break;
        }
    }
    if (!kind) return VESK2_ERR_HASH_ID;
    if (value->Length() != kind->length) return VESK2_ERR_INVALID_HASH;

    if (!(result = AppendText("hash")).ok()) return result;
    if (!(result = AppendOwned(this, algorithm.Detach())).ok()) return result;
    value->AddRef();
    if (!(result = AppendOwned(this, value.Get())).ok()) return result;
    algorithmId_ = static_cast<std::int32_t>(kind->id);
    digestLength_ = kind->length;
    value_ = std::move(value);
    return MatchText(buffer, ")");
}

platform::Result Hash::Verify(const ByteString*, const ByteString*, const Hash*,
                              const DExpression*) const {
    return VESK2_ERR_NOT_IMPLEMENTED;
}

platform::Result Hash::VerifyRaw(const ByteString*, const std::uint8_t*, const void*,
                                 const std::uint8_t*, std::uint32_t) const {
    return VESK2_ERR_NOT_IMPLEMENTED;
}

platform::Result Hash::Begin(std::uint32_t algorithmId) {
    const char* name = HashAlgorithmName(algorithmId);
    if (!name) return VESK2_ERR_HASH_ID;
    if (handle_ || !IsEmpty()) return VESK2_ERR_INVALID_PARAM;
    algorithmId_ = static_cast<std::int32_t>(algorithmId);
    platform::Result result =
        platform::Result::FromCrypto(tessl_HashAlloc(&handle_, algorithmId, CryptoHandle()));
    if (!result.ok()) {
        handle_ = nullptr;
        return result;
    }
    if (!(result = HashDigestLength(algorithmId, &digestLength_)).ok()) return result;
    if (!(result = AppendText("hash")).ok()) return result;
    return AppendText(name);
}

platform::Result Hash::Finish() {
    if (!handle_ || digestLength_ == 0) return VESK2_ERR_INVALID_PARAM;
    Ref<ByteString> value = MakeNew<ByteString>(Context());
    if (!value) return VESK2_ERR_MEM_ALLOC;
    platform::Result result = value->Reserve(digestLength_);
    if (!result.ok()) return result;
    result = platform::Result::FromCrypto(
        tessl_HashFinal(handle_, value->MutableData(), CryptoHandle()));
    // The digest is taken: the open hash has served its purpose.
    tessl_HashFree(handle_, CryptoHandle());
    handle_ = nullptr;
    if (!result.ok()) return result;
    value->AddRef();
    if (!(result = AppendOwned(this, value.Get())).ok()) return result;
    value_ = std::move(value);
    return platform::kOk;
}

}  // namespace vesk2::spki
