// SPDX-License-Identifier: Apache-2.0
#include "spki/public_key.h"

#include <cstring>
#include <memory>

#include "crypto/tessl.h"
#include "platform/memory.h"
#include "spki/hash.h"
#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::ByteString;
using sexp::DExpression;
using sexp::kHashSha1;
using sexp::kHashSha256;
using sexp::Ref;
using sexp::SExpression;

namespace {

using RecordEntry = std::uint32_t (*)(std::uint32_t kind, void* record);

// How one kind of key is written and handed to the crypto module.
struct KeyForm {
    std::int32_t algorithm;
    const char* name;
    std::uint32_t keyType;
    std::uint32_t recordKind;
    std::uint32_t recordSize;
    RecordEntry init;
    RecordEntry zeroize;
    std::uint32_t keyBitsOffset;
    // Number of entries in use in the arrays below, 2 for RSA and 4 for DSA. The rest are null or
    // zero, so loops must stop at this count.
    int count;
    // Per parameter, in the order of the form: the literal before its atom,
    // its name and the record slot it is loaded into.
    const char* literals[4];
    const char* names[4];
    std::uint32_t slots[4];
};

// Each literal after the first also closes the list of the parameter before it: "rsa(1:e", the
// atom e, ")(1:n", the atom n. The last parameter is closed by Parse itself.
const KeyForm kRsaForm = {
    PublicKey::kRsa,
    "rsa",
    TESSL_KEY_TYPE_RSA,
    TESSL_RECORD_KIND_RSA,
    TESSL_RSA_RECORD_SIZE,
    tessl_RSAKeyStructInit,
    tessl_RSAKeyStructZeroize,
    TESSL_RSA_OFF_KEY_BITS,
    2,
    {"rsa(1:e", ")(1:n"},
    {"e", "n"},
    {TESSL_RSA_OFF_EXPONENT, TESSL_RSA_OFF_MODULUS},
};

// The order p, g, q, y is that of the text form. Literals, names and slots are matched by index,
// so a change of order has to be made in all three arrays.
const KeyForm kDsaForm = {
    PublicKey::kDsa,
    "dsa",
    TESSL_KEY_TYPE_DSA,
    TESSL_RECORD_KIND_DSS,
    TESSL_DSS_RECORD_SIZE,
    tessl_DSSKeyStructInit,
    tessl_DSSKeyStructZeroize,
    TESSL_DSS_OFF_KEY_BITS,
    4,
    {"dsa(1:p", ")(1:g", ")(1:q", ")(1:y"},
    {"p", "g", "q", "y"},
    {TESSL_DSS_OFF_P, TESSL_DSS_OFF_G, TESSL_DSS_OFF_Q, TESSL_DSS_OFF_Y},
};

// A key record of the crypto module, zeroized (its integers cleared and
// freed) on every way out once it was initialized.
class KeyRecord {
  public:
    explicit KeyRecord(const KeyForm& form) : form_(form) {}
    ~KeyRecord() {
        if (initialized_) form_.zeroize(form_.recordKind, bytes_);
    }
    // A copy would hold the same integer pointers, and both destructors would zeroize them.
    KeyRecord(const KeyRecord&) = delete;
    KeyRecord& operator=(const KeyRecord&) = delete;

    platform::Result Init() {
        std::memset(bytes_, 0, sizeof bytes_);
        Put32(TESSL_RECORD_OFF_SIZE, form_.recordSize);
        if (form_.recordKind == TESSL_RECORD_KIND_DSS) Put32(TESSL_DSS_OFF_CLASS, 64);
        initialized_ = true;
        return platform::Result::FromCrypto(form_.init(form_.recordKind, bytes_));
    }
    void* Slot(std::uint32_t offset) const {
        void* slot = nullptr;
        std::memcpy(&slot, bytes_ + offset, sizeof slot);
        return slot;
    }
    std::uint32_t Get32(std::uint32_t offset) const {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes_ + offset, sizeof value);
        return value;
    }
    void* Data() { return bytes_; }

  private:
    void Put32(std::uint32_t offset, std::uint32_t value) {
        std::memcpy(bytes_ + offset, &value, sizeof value);
    }

    const KeyForm& form_;
    bool initialized_ = false;
    // One buffer serves both kinds, so the RSA record must not be larger than the DSS record.
    alignas(8) unsigned char bytes_[TESSL_DSS_RECORD_SIZE];
};

// Lets a unique_ptr hold blocks that must go back through MemFree and not through delete.
struct MemFreeDeleter {
    void operator()(std::uint8_t* block) const { vesk2::platform::MemFree(block); }
};
using MemBlock = std::unique_ptr<std::uint8_t, MemFreeDeleter>;

void Put32(unsigned char* block, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// The parameter block of the RSA schemes for a digest of `hashId`.
void MakeRsaParameters(unsigned char (&block)[TESSL_RSA_PARAMS_SIZE], std::uint32_t hashId) {
    std::memset(block, 0, sizeof block);
    Put32(block, TESSL_RSA_PARAMS_OFF_SIZE, TESSL_RSA_PARAMS_SIZE);
    Put32(block, TESSL_RSA_PARAMS_OFF_TAG, TESSL_RSA_PARAMS_TAG);
    Put32(block, TESSL_RSA_PARAMS_OFF_HASH, hashId);
    Put32(block, TESSL_RSA_PARAMS_OFF_MGF_HASH, hashId);
    Put32(block, TESSL_RSA_PARAMS_OFF_SALT_RULE, TESSL_PSS_SALT_RECOVER);
}

void MakeDsaParameters(unsigned char (&block)[TESSL_DSA_PARAMS_SIZE]) {
    std::memset(block, 0, sizeof block);
    Put32(block, TESSL_DSA_PARAMS_OFF_SIZE, TESSL_DSA_PARAMS_SIZE);
    Put32(block, TESSL_DSA_PARAMS_OFF_TAG, TESSL_DSA_PARAMS_TAG);
}

// Requires equal length as well as equal text, so an atom that merely begins with the name does
// not match.
bool IsAlgorithm(const ByteString* atom, const char* name) {
    return atom->Length() == std::strlen(name) && atom->EqualsText(name);
}

// The module's verdict: valid only when the call succeeded and said so.
platform::Result Judge(platform::Result result, std::uint32_t verdict) {
    if (!result.ok()) return result;
    return verdict != 0 ? platform::kOk : VESK2_ERR_SIGNATURE;
}

// Together these fix the block VerifyRaw reads: header in bytes 0 to 13, signature in bytes 14 to
// 53. No block length is passed in, so the caller must supply at least 54 bytes.
constexpr std::uint32_t kRawHeaderLength = 14;
constexpr std::uint32_t kRawSignatureLength = 40;

}  // namespace

PublicKey::~PublicKey() {
    if (key_) tessl_PublicKeyFree(key_, CryptoHandle());
}

platform::Result PublicKey::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    platform::Result result = MatchText(buffer, "(10:public-key(3:");
    if (!result.ok()) return result;
    int letter = buffer->GetByte(false);
    const KeyForm* form = letter == 'r' ? &kRsaForm : letter == 'd' ? &kDsaForm : nullptr;
    if (!form) return VESK2_ERR_PARSE_FILE;
    algorithm_ = form->algorithm;
    algorithmName_ = form->name;

    Ref<ByteString> parameters[4];
    for (int i = 0; i < form->count; ++i) {
        if (!(result = MatchText(buffer, form->literals[i])).ok()) return result;
        if (!(result = ReadNewAtom(buffer, Context(), &parameters[i])).ok()) return result;
    }
    if (!(result = MatchText(buffer, ")")).ok()) return result;

    if (!(result = AppendText("public-key")).ok()) return result;
    Ref<SExpression> body;
    if (!(result = SExpression::CreateNamed(body.Out(), form->name, Context())).ok()) return result;
    for (int i = 0; i < form->count; ++i) {
        parameters[i]->AddRef();
        if (!(result = AppendPair(body.Get(), form->names[i], parameters[i].Get())).ok()) {
            return result;
        }
    }
    if (!(result = AppendOwned(this, body.Detach())).ok()) return result;

    const ByteString* raw[4] = {};
    for (int i = 0; i < form->count; ++i) raw[i] = parameters[i].Get();
    if (!(result = DefineKey(raw)).ok()) return result;
    return MatchText(buffer, "))");
}

platform::Result PublicKey::DefineKey(const ByteString* const* parameters) {
    const KeyForm& form = algorithm_ == kRsa ? kRsaForm : kDsaForm;
    platform::Result result;
    {
        KeyRecord record(form);
        if (!(result = record.Init()).ok()) return result;
        for (int i = 0; i < form.count; ++i) {
            std::uint32_t length = parameters[i]->Length();
            result = platform::Result::FromCrypto(tessl_BigIntFromBuffer(
                record.Slot(form.slots[i]), parameters[i]->Data(), &length, 0, nullptr, 0));
            if (!result.ok()) return result;
        }
        void* key = nullptr;
        result = platform::Result::FromCrypto(tessl_PublicKeyDefine(
            &key, form.keyType, form.recordKind, record.Data(), nullptr, CryptoHandle()));
        if (!result.ok()) return result;
        if (key_) tessl_PublicKeyFree(key_, CryptoHandle());
        key_ = key;
    }
    KeyRecord data(form);
    if (!(result = data.Init()).ok()) return result;
    result = platform::Result::FromCrypto(
        tessl_PublicKeyGetData(key_, form.recordKind, data.Data(), CryptoHandle()));
    if (!result.ok()) return result;
    keySize_ = data.Get32(form.keyBitsOffset);
    return platform::kOk;
}

platform::Result PublicKey::Verify(const ByteString* algorithm, const ByteString* value,
                                   const Hash* hash, const DExpression* signedObject) const {
    if ((algorithm_ != kRsa && algorithm_ != kDsa) || !key_) return VESK2_ERR_NOT_IMPLEMENTED;
    if (!algorithm || !value || !hash || !signedObject) return VESK2_ERR_INVALID_PARAM;

    std::uint32_t scheme;
    std::uint32_t digestAlgorithm;
    if (algorithm_ == kRsa) {
        if (IsAlgorithm(algorithm, "rsa-pss")) {
            scheme = TESSL_SCHEME_RSA_PSS;
        } else if (IsAlgorithm(algorithm, "rsa-1.5")) {
            scheme = TESSL_SCHEME_RSA_PKCS1;
        } else {
            return VESK2_ERR_SIGNATURE_ID;
        }
        if (hash->AlgorithmId() != kHashSha1 && hash->AlgorithmId() != kHashSha256) {
            return VESK2_ERR_SIGNATURE_ID;
        }
        digestAlgorithm = static_cast<std::uint32_t>(hash->AlgorithmId());
    } else {
        if (!IsAlgorithm(algorithm, "dsa-sha1")) return VESK2_ERR_SIGNATURE_ID;
        scheme = TESSL_SCHEME_DSA;
        digestAlgorithm = kHashSha1;
    }

    std::uint8_t* digestBytes = nullptr;
    std::uint32_t digestLength = 0;
    platform::Result result =
        signedObject->Digest(digestAlgorithm, false, &digestBytes, &digestLength);
    MemBlock digest(digestBytes);
    if (!result.ok()) return result;

    const ByteString* expected = hash->Value();
    if (!expected || expected->Length() < digestLength ||
        std::memcmp(expected->Data(), digest.get(), digestLength) != 0) {
        return VESK2_ERR_HASH_MISMATCH;
    }

    std::uint32_t verdict = 0;
    if (algorithm_ == kRsa) {
        unsigned char parameters[TESSL_RSA_PARAMS_SIZE];
        MakeRsaParameters(parameters, digestAlgorithm);
        result = platform::Result::FromCrypto(tessl_PublicKeyVerifySignature(
            key_, scheme, parameters, digest.get(), digestLength, value->Data(), value->Length(),
            &verdict, CryptoHandle()));
    } else {
        unsigned char parameters[TESSL_DSA_PARAMS_SIZE];
        MakeDsaParameters(parameters);
        result = platform::Result::FromCrypto(tessl_PublicKeyVerifySignature(
            key_, scheme, parameters, digest.get(), digestLength, value->Data(), value->Length(),
            &verdict, CryptoHandle()));
    }
    return Judge(result, verdict);
}

platform::Result PublicKey::VerifyRaw(const ByteString* algorithm, const std::uint8_t* block,
                                      const void*, const std::uint8_t* data,
                                      std::uint32_t length) const {
    if (algorithm_ != kDsa || !key_) return VESK2_ERR_NOT_IMPLEMENTED;
    if (!algorithm || !block || (!data && length != 0)) return VESK2_ERR_INVALID_PARAM;
    if (!IsAlgorithm(algorithm, "dsa-sha1")) return VESK2_ERR_SIGNATURE_ID;

    void* open = nullptr;
    platform::Result result =
        platform::Result::FromCrypto(tessl_HashAlloc(&open, kHashSha1, CryptoHandle()));
    if (!result.ok()) return result;
    std::uint8_t digest[TESSL_MAX_DIGEST];
    std::uint32_t digestLength = 0;
    result = platform::Result::FromCrypto(
        tessl_HashUpdate(open, block, kRawHeaderLength, CryptoHandle()));
    if (result.ok() && length != 0)
        result = platform::Result::FromCrypto(tessl_HashUpdate(open, data, length, CryptoHandle()));
    if (result.ok())
        result = platform::Result::FromCrypto(tessl_HashFinal(open, digest, CryptoHandle()));
    tessl_HashFree(open, CryptoHandle());
    if (result.ok()) result = HashDigestLength(kHashSha1, &digestLength);
    if (!result.ok()) return result;

    unsigned char parameters[TESSL_DSA_PARAMS_SIZE];
    MakeDsaParameters(parameters);
    std::uint32_t verdict = 0;
    result = platform::Result::FromCrypto(tessl_PublicKeyVerifySignature(
        key_, TESSL_SCHEME_DSA, parameters, digest, digestLength, block + kRawHeaderLength,
        kRawSignatureLength, &verdict, CryptoHandle()));
    return Judge(result, verdict);
}

platform::Result PublicKey::Export(std::uint8_t** buffer, std::uint32_t* length) const {
    if (!buffer || !length || *buffer) return VESK2_ERR_INVALID_PARAM;
    if (!key_) return VESK2_ERR_NOT_IMPLEMENTED;
    std::uint32_t needed = 0;
    platform::Result result = platform::Result::FromCrypto(
        tessl_PublicKeyExport(key_, 0, nullptr, nullptr, &needed, CryptoHandle()));
    if (!result.ok() && result != platform::Result::Crypto(TESSL_ERR_BUFFER_TOO_SMALL))
        return result;
    MemBlock block(static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(needed)));
    if (!block) return VESK2_ERR_MEM_ALLOC;
    result = platform::Result::FromCrypto(
        tessl_PublicKeyExport(key_, 0, nullptr, block.get(), &needed, CryptoHandle()));
    if (!result.ok()) return result;
    *buffer = block.release();
    *length = needed;
    return platform::kOk;
}

}  // namespace vesk2::spki
