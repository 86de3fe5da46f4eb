// SPDX-License-Identifier: Apache-2.0
// The stream reader: strict canonical encoding with display hints, read from
// a byte source. Nested lists are tracked on an explicit stack.
#include <new>
#include <vector>

#include "platform/result.h"
#include "sexp/byte_buffer.h"
#include "sexp/byte_string.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
namespace {

constexpr auto kMove = vesk2::sexp::ByteBuffer::kMoveAlways;

platform::Result ReadInto(SExpression* root, vesk2::sexp::ByteSource* source,
                          Vesk2Context* context) {
    // The lists being read, innermost last; each is owned by its parent.
    std::vector<SExpression*> open;
    open.reserve(16);
    open.push_back(root);
    for (;;) {
        SExpression* list = open.back();
        int byte = source->GetByte(false);
        if (byte == ')' || byte < 0) {
            // VESK2_ERR_FILE_OPEN when the data ended inside the list.
            platform::Result code = source->Match(")", 1, kMove);
            if (!code.ok()) return code;
            open.pop_back();
            if (open.empty()) return platform::kOk;
            continue;
        }
        if (byte == '(') {
            if (open.size() >= static_cast<std::size_t>(kMaxReaderNesting)) {
                return VESK2_ERR_INVALID_S_EXPRESSION;
            }
            source->Match("(", 1, kMove);
            auto* child = new (std::nothrow) SExpression(context);
            if (!child) return VESK2_ERR_MEM_ALLOC;
            platform::Result code = list->Append(child);
            if (!code.ok()) {
                child->Release();
                return code;
            }
            open.push_back(child);
            continue;
        }
        Ref<ByteString> atom(new (std::nothrow) ByteString(context));
        if (!atom) return VESK2_ERR_MEM_ALLOC;
        platform::Result code = atom->ReadAtom(source);
        if (code.ok()) code = list->Append(atom.Get());
        if (!code.ok()) return code;
        atom.Detach();
    }
}

}  // namespace

platform::Result ReadList(SExpression** out, vesk2::sexp::ByteSource* source,
                          Vesk2Context* context) {
    if (!out || *out || !source) return VESK2_ERR_INVALID_PARAM;
    // VESK2_ERR_INVALID_DATA when another byte stands there,
    // VESK2_ERR_FILE_OPEN at the end of the data.
    platform::Result code = source->Match("(", 1, kMove);
    if (!code.ok()) return code;
    Ref<SExpression> root(new (std::nothrow) SExpression(context));
    if (!root) return VESK2_ERR_MEM_ALLOC;
    code = vesk2::platform::CatchExhaustion([&] { return ReadInto(root.Get(), source, context); });
    if (code.ok()) *out = root.Detach();
    return code;
}

}  // namespace vesk2::sexp
