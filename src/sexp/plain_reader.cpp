// SPDX-License-Identifier: Apache-2.0
// The plain-text reader: whitespace-separated tokens and parentheses, the
// form in which callers pass authorization tags.
#include <cstring>
#include <new>
#include <vector>

#include "platform/result.h"
#include "sexp/byte_string.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
namespace {

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// NUL counts as an end, so the scan for a token cannot run past the terminator.
bool EndsToken(unsigned char c) {
    return c == 0 || c == '(' || c == ')' || IsSpace(c);
}

class PlainText {
  public:
    PlainText(const char* text, Vesk2Context* context)
        : text_(reinterpret_cast<const unsigned char*>(text)), context_(context) {}

    platform::Result Read(SExpression* root) {
        std::vector<SExpression*> open;
        open.reserve(16);
        for (;;) {
            SkipSpace();
            unsigned char c = text_[position_];
            if (open.empty()) {
                // Top level, inside the outer list that has no parentheses.
                if (c == 0) return platform::kOk;
                // A ")" outside every list would be an empty token that makes no
                // progress: refuse it.
                if (c == ')') return VESK2_ERR_UNEXPECTED_CHAR;
            } else {
                if (c == 0) return VESK2_ERR_INVALID_S_EXPRESSION;
                if (c == ')') {
                    ++position_;
                    open.pop_back();
                    continue;
                }
            }
            SExpression* list = open.empty() ? root : open.back();
            platform::Result code;
            if (c == '(') {
                if (open.size() + 1 >= static_cast<std::size_t>(kMaxReaderNesting)) {
                    return VESK2_ERR_INVALID_S_EXPRESSION;
                }
                ++position_;
                auto* child = new (std::nothrow) SExpression(context_);
                if (!child) return VESK2_ERR_MEM_ALLOC;
                code = list->Append(child);
                if (!code.ok()) {
                    child->Release();
                    return code;
                }
                open.push_back(child);
                // The first element is the token right after "(" (empty when
                // a parenthesis or a space follows).
                code = AppendToken(child);
            } else {
                code = AppendToken(list);
            }
            if (!code.ok()) return code;
        }
    }

  private:
    void SkipSpace() {
        while (IsSpace(text_[position_])) ++position_;
    }

    platform::Result AppendToken(SExpression* list) {
        std::size_t start = position_;
        while (!EndsToken(text_[position_])) ++position_;
        Ref<ByteString> atom(new (std::nothrow) ByteString(context_));
        if (!atom) return VESK2_ERR_MEM_ALLOC;
        platform::Result code =
            atom->SetBytes(text_ + start, static_cast<std::uint32_t>(position_ - start), kHintNone);
        if (code.ok()) code = list->Append(atom.Get());
        if (!code.ok()) return code;
        atom.Detach();
        return platform::kOk;
    }

    const unsigned char* text_;
    std::size_t position_ = 0;
    Vesk2Context* context_;
};

}  // namespace

platform::Result ParsePlain(SExpression** out, const char* text, const char* name,
                            Vesk2Context* context) {
    if (!out || *out || !text || !name) return VESK2_ERR_INVALID_PARAM;
    Ref<SExpression> root(new (std::nothrow) SExpression(context));
    if (!root) return VESK2_ERR_MEM_ALLOC;
    auto* atom = new (std::nothrow) ByteString(context);
    platform::Result code =
        atom ? atom->SetBytes(name, static_cast<std::uint32_t>(std::strlen(name)), kHintNone)
             : platform::Result::Memory();
    if (code.ok()) code = root->Append(atom);
    if (!code.ok()) {
        if (atom) atom->Release();
        return code;
    }
    PlainText reader(text, context);
    code = vesk2::platform::CatchExhaustion([&] { return reader.Read(root.Get()); });
    if (code.ok()) *out = root.Detach();
    return code;
}

}  // namespace vesk2::sexp
