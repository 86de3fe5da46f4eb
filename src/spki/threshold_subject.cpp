// SPDX-License-Identifier: Apache-2.0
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
platform::Result ReadCount(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                           std::uint8_t* count) {
    Ref<ByteString> atom;
    platform::Result result = ReadNewAtom(buffer, context, &atom);
    if (!result.ok()) return result;
    // Without this test an empty atom would be read past its end on the next line.
    if (atom->Length() == 0) return VESK2_ERR_PARSE_FILE;
    *count = atom->Data()[0];
    return platform::kOk;
}

// Builds a fresh one-byte atom instead of keeping the one read, so the child always agrees with
// the count in use: an atom holding the bytes 2 and 7 becomes a child holding just 2.
platform::Result AppendCount(SExpression* list, std::uint8_t count) {
    Ref<ByteString> atom = MakeNew<ByteString>(list->Context());
    if (!atom) return VESK2_ERR_MEM_ALLOC;
    platform::Result result = atom->SetData(&count, 1, kHintNum);
    if (!result.ok()) return result;
    return AppendOwned(list, atom.Detach());
}

}  // namespace

platform::Result ThresholdSubject::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    platform::Result result = MatchText(buffer, "(6:k-of-n");
    if (!result.ok()) return result;
    std::uint8_t k = 0;
    std::uint8_t n = 0;
    if (!(result = ReadCount(buffer, Context(), &k)).ok()) return result;
    if (!(result = ReadCount(buffer, Context(), &n)).ok()) return result;

    if (!(result = AppendText("k-of-n")).ok()) return result;
    if (!(result = AppendCount(this, k)).ok()) return result;
    if (!(result = AppendCount(this, n)).ok()) return result;
    // Set before the keys are read, because the loop runs on n_. After a failed read n_ can
    // therefore exceed the number of key children.
    k_ = k;
    n_ = n;

    // With n = 3 exactly three keys must follow; a fourth makes the match of the closing
    // parenthesis fail. A count is one byte, so at most 255 keys are read.
    for (std::uint32_t i = 0; i < n_; ++i) {
        Ref<PublicKey> key = MakeNew<PublicKey>(Context());
        if (!key) return VESK2_ERR_MEM_ALLOC;
        if (!(result = key->Parse(buffer)).ok()) return result;
        if (!(result = AppendOwned(this, key.Detach())).ok()) return result;
    }
    return MatchText(buffer, ")");
}

}  // namespace vesk2::spki
