#include "spki/threshold_subject.h"

#include "spki/public_key.h"
#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::ByteString;
using sexp::kHintNum;
using sexp::Ref;
using sexp::SExpression;

namespace {

// Reads a count atom and takes its first byte.
std::uint32_t ReadCount(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                        std::uint8_t* count) {
    Ref<ByteString> atom;
    std::uint32_t result = ReadNewAtom(buffer, context, &atom);
    if (result != 0) return result;
    if (atom->Length() == 0) return VESK2_ERR_PARSE_FILE;
    *count = atom->Data()[0];
    return 0;
}

std::uint32_t AppendCount(SExpression* list, std::uint8_t count) {
    Ref<ByteString> atom = MakeNew<ByteString>(list->Context());
    if (!atom) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t result = atom->SetData(&count, 1, kHintNum);
    if (result != 0) return result;
    return AppendOwned(list, atom.Detach());
}

}  // namespace

std::uint32_t ThresholdSubject::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    std::uint32_t result = MatchText(buffer, "(6:k-of-n");
    if (result != 0) return result;
    std::uint8_t k = 0;
    std::uint8_t n = 0;
    if ((result = ReadCount(buffer, Context(), &k)) != 0) return result;
    if ((result = ReadCount(buffer, Context(), &n)) != 0) return result;

    if ((result = AppendText("k-of-n")) != 0) return result;
    if ((result = AppendCount(this, k)) != 0) return result;
    if ((result = AppendCount(this, n)) != 0) return result;
    k_ = k;
    n_ = n;

    for (std::uint32_t i = 0; i < n_; ++i) {
        Ref<PublicKey> key = MakeNew<PublicKey>(Context());
        if (!key) return VESK2_ERR_MEM_ALLOC;
        if ((result = key->Parse(buffer)) != 0) return result;
        if ((result = AppendOwned(this, key.Detach())) != 0) return result;
    }
    return MatchText(buffer, ")");
}

}  // namespace vesk2::spki
