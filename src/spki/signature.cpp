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

constexpr const char16_t* kVerifyName = u"KvVesk2::Signature::Verify";

// The symbolic name of a code for the log ("VESK_UNKNOWN_ERROR" outside the
// library's table).
const char16_t* CodeName(std::uint32_t code) {
    return Vesk2ErrorMessage(code > VESK2_MAX_ERROR ? -1 : static_cast<std::int32_t>(code));
}

}  // namespace

std::uint32_t Signature::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    std::uint32_t result = MatchText(buffer, "(9:signature");
    if (result != 0) return result;
    if ((result = AppendText("signature")) != 0) return result;

    Ref<Hash> hash = MakeNew<Hash>(Context());
    if (!hash) return VESK2_ERR_MEM_ALLOC;
    if ((result = hash->Parse(buffer)) != 0) return result;
    Hash* hashElement = hash.Get();
    if ((result = AppendOwned(this, hash.Detach())) != 0) return result;
    hash_ = hashElement;

    Principal* signer = nullptr;
    if ((result = ParsePrincipal(buffer, Context(), &signer)) != 0) return result;
    if ((result = AppendOwned(this, signer)) != 0) return result;
    signer_ = signer;

    if ((result = MatchText(buffer, "(")) != 0) return result;
    Ref<ByteString> algorithm;
    if ((result = ReadNewAtom(buffer, Context(), &algorithm)) != 0) return result;
    Ref<SExpression> pair = MakeNew<SExpression>(Context());
    if (!pair) return VESK2_ERR_MEM_ALLOC;
    ByteString* algorithmAtom = algorithm.Get();
    if ((result = AppendOwned(pair.Get(), algorithm.Detach())) != 0) return result;
    algorithm_ = algorithmAtom;

    Ref<ByteString> value;
    if ((result = ReadNewAtom(buffer, Context(), &value)) != 0) return result;
    ByteString* valueAtom = value.Get();
    if ((result = AppendOwned(pair.Get(), value.Detach())) != 0) return result;
    value_ = valueAtom;

    if ((result = AppendOwned(this, pair.Detach())) != 0) return result;
    return MatchText(buffer, "))");
}

std::uint32_t Signature::Verify(const Cert* cert) const {
    if (!cert) return VESK2_ERR_PARAM_NULL;
    if (!signer_ || !cert->Issuer() || !signer_->Equals(cert->Issuer())) {
        kv_orn_log_write(5, u"%s: Signature verification failed: %ls", kVerifyName,
                         CodeName(VESK2_ERR_SIGNATURE));
        return VESK2_ERR_SIGNATURE;
    }
    std::uint32_t result = signer_->Verify(algorithm_, value_, hash_, cert);
    if (result == 0) {
        kv_orn_log_write(5, u"%s: Signature verification succeeded.", kVerifyName);
        return 0;
    }
    kv_orn_log_write(5, u"%s: Signature verification failed: %d", kVerifyName,
                     static_cast<int>(result));
    kv_orn_log_write(5, u"%s: Signature verification failed: %ls", kVerifyName, CodeName(result));
    return result;
}

}  // namespace vesk2::spki
