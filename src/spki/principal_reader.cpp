// SPDX-License-Identifier: Apache-2.0
#include "spki/principal_reader.h"

#include <type_traits>

#include "spki/hash.h"
#include "spki/public_key.h"
#include "spki/read_util.h"
#include "spki/threshold_subject.h"

namespace vesk2::spki {
using sexp::Ref;

namespace {

template <class Base, class T>
platform::Result ReadAs(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context, Base** out) {
    Ref<T> object = MakeNew<T>(context);
    if (!object) return VESK2_ERR_MEM_ALLOC;
    platform::Result result = object->Parse(buffer);
    if (!result.ok()) return result;
    *out = object.Detach();
    return platform::kOk;
}

template <class Base>
platform::Result ReadKind(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context, Base** out) {
    if (!out) return VESK2_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    if (LooksAt(buffer, "(1")) return ReadAs<Base, PublicKey>(buffer, context, out);
    if (LooksAt(buffer, "(4")) return ReadAs<Base, Hash>(buffer, context, out);
    if constexpr (std::is_same_v<Base, Subject>) {
        if (LooksAt(buffer, "(6")) {
            return ReadAs<Base, ThresholdSubject>(buffer, context, out);
        }
    }
    return VESK2_ERR_PRINCIPAL;
}

}  // namespace

platform::Result ParsePrincipal(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                                Principal** out) {
    return ReadKind(buffer, context, out);
}

platform::Result ParseSubject(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                              Subject** out) {
    return ReadKind(buffer, context, out);
}

}  // namespace vesk2::spki
