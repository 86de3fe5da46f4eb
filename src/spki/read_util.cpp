// SPDX-License-Identifier: Apache-2.0
#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::DExpression;
using sexp::SExpression;

// Builds list children so that a failed append leaks no reference: the pair and shared variants
// both end in AppendOwned, which gives up the reference it was handed when the list refuses the
// element.
platform::Result AppendPair(SExpression* list, const char* name, DExpression* element) {
    SExpression* pair = nullptr;
    platform::Result result = SExpression::CreateNamedWith(&pair, name, element, list->Context());
    if (!result.ok()) return result;
    return AppendOwned(list, pair);
}

platform::Result AppendOwned(SExpression* list, DExpression* element) {
    platform::Result result = list->Append(element);
    if (!result.ok() && element) element->Release();
    return result;
}

platform::Result AppendShared(SExpression* list, DExpression* element) {
    if (!element) return VESK2_ERR_PARAM_NULL;
    // Taken first because AppendOwned uses up one reference on success and failure alike, so the
    // caller's own stays untouched.
    element->AddRef();
    return AppendOwned(list, element);
}

}  // namespace vesk2::spki
