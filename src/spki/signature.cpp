// SPDX-License-Identifier: Apache-2.0
#include "spki/signature.h"

#include "logging/log.h"
#include "spki/cert.h"
#include "spki/hash.h"
#include "spki/principal_reader.h"
#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::ByteString;
using sexp::Ref;
using sexp::SExpression;

namespace {

// Reads a signature from its canonical form and checks it against a certificate. Parse takes the
// hash, the signer and the algorithm and value atoms in stream order, hands each to the list that
// owns it and keeps plain pointers to them. Verify then uses those pointers, so it needs a
// signature that was read successfully; the cryptographic work is left to the signer.
constexpr const char16_t* kVerifyName = u"KvVesk2::Signature::Verify";

// The symbolic name of a code for the log ("VESK_UNKNOWN_ERROR" outside the
// library's table).
const char16_t* CodeName(std::uint32_t code) {
    return Vesk2ErrorMessage(code > VESK2_MAX_ERROR ? -1 : static_cast<std::int32_t>(code));
}

}  // namespace

platform::Result Signature::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    platform::Result result = MatchText(buffer, "(9:signature");
    if (!result.ok()) return result;
    if (!(result = AppendText("signature")).ok()) return result;

    Ref<Hash> hash = MakeNew<Hash>(Context());
    if (!hash) return VESK2_ERR_MEM_ALLOC;
    if (!(result = hash->Parse(buffer)).ok()) return result;
    // Detach empties the Ref, so the plain pointer is taken first. The field is set only after the
    // append, when the list owns the hash.
    Hash* hashElement = hash.Get();
    if (!(result = AppendOwned(this, hash.Detach())).ok()) return result;
    hash_ = hashElement;

    Principal* signer = nullptr;
    if (!(result = ParsePrincipal(buffer, Context(), &signer)).ok()) return result;
    // No cleanup is needed on failure, because AppendOwned has then already released the signer.
    if (!(result = AppendOwned(this, signer)).ok()) return result;
    signer_ = signer;

    if (!(result = MatchText(buffer, "(")).ok()) return result;
    Ref<ByteString> algorithm;
    if (!(result = ReadNewAtom(buffer, Context(), &algorithm)).ok()) return result;
    Ref<SExpression> pair = MakeNew<SExpression>(Context());
    if (!pair) return VESK2_ERR_MEM_ALLOC;
    ByteString* algorithmAtom = algorithm.Get();
    if (!(result = AppendOwned(pair.Get(), algorithm.Detach())).ok()) return result;
    algorithm_ = algorithmAtom;

    Ref<ByteString> value;
    if (!(result = ReadNewAtom(buffer, Context(), &value)).ok()) return result;
    ByteString* valueAtom = value.Get();
    if (!(result = AppendOwned(pair.Get(), value.Detach())).ok()) return result;
    value_ = valueAtom;

    if (!(result = AppendOwned(this, pair.Detach())).ok()) return result;
    // The first parenthesis closes the algorithm and value list, the second the signature itself.
    return MatchText(buffer, "))");
}

platform::Result Signature::Verify(const Cert* cert) const {
    if (!cert) return VESK2_ERR_PARAM_NULL;
    // Ties the signature to the certificate's issuer before any key is used: a value correctly
    // made by another principal is refused here. A signature with no signer read yet fails the
    // same way.
    if (!signer_ || !cert->Issuer() || !signer_->Equals(cert->Issuer())) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Signature verification failed: %ls", kVerifyName,
                         CodeName(VESK2_ERR_SIGNATURE));
        return VESK2_ERR_SIGNATURE;
    }
    platform::Result result = signer_->Verify(algorithm_, value_, hash_, cert);
    if (result.ok()) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Signature verification succeeded.", kVerifyName);
        return platform::kOk;
    }
    kv_orn_log_write(LogLevel::Debug, u"%s: Signature verification failed: %d", kVerifyName,
                     static_cast<int>(result.Code()));
    // The number is logged as well as the name, since codes above VESK2_MAX_ERROR share one name.
    kv_orn_log_write(LogLevel::Debug, u"%s: Signature verification failed: %ls", kVerifyName,
                     CodeName(result.Code()));
    return result;
}

}  // namespace vesk2::spki
