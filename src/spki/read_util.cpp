#include "spki/read_util.h"

namespace vesk2::spki {
using sexp::DExpression;
using sexp::SExpression;

std::uint32_t AppendPair(SExpression* list, const char* name, DExpression* element) {
    SExpression* pair = nullptr;
    std::uint32_t result = SExpression::CreateNamedWith(&pair, name, element, list->Context());
    if (result != 0) return result;
    return AppendOwned(list, pair);
}

std::uint32_t AppendOwned(SExpression* list, DExpression* element) {
    std::uint32_t result = list->Append(element);
    if (result != 0 && element) element->Release();
    return result;
}

std::uint32_t AppendShared(SExpression* list, DExpression* element) {
    if (!element) return VESK2_ERR_PARAM_NULL;
    element->AddRef();
    return AppendOwned(list, element);
}

}  // namespace vesk2::spki
