// Temporary until the store paths are available.
#include "sexp/s_expression.h"

namespace KvVesk2 {
std::uint32_t SExpression::SetStoreFile(const char16_t*) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}
std::uint32_t SExpression::Save(const char16_t*) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}
}  // namespace KvVesk2
