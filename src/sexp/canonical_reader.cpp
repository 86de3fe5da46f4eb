// SPDX-License-Identifier: Apache-2.0
// The counted-text reader: canonical encoding without display hints inside
// a counted byte array, with whitespace allowed between elements. It reads
// back the canonical text that the trust engine prints.
#include <new>
#include <vector>

#include "platform/result.h"
#include "sexp/byte_string.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {
namespace {

// Parses a list in counted text into a tree of SExpression and ByteString objects. ParseCanonical
// checks the arguments, runs CountedText over the text and hands out the root and the new position
// on success alone. Read keeps a stack of open lists instead of calling itself, so depth is
// bounded by kMaxReaderNesting and not by the call stack. A child list is appended to its parent
// before its own elements are read, so releasing the root also covers a half-read tree.
bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text is borrowed and must outlive the reader. position_ never passes length_, so their
// difference is never negative.
class CountedText {
  public:
    CountedText(const char* text, std::int32_t length, std::int32_t position, Vesk2Context* context)
        : text_(reinterpret_cast<const unsigned char*>(text)),
          length_(length),
          position_(position),
          context_(context) {}

    std::int32_t Position() const { return position_; }

    // Stops right after the root's ")" and leaves later text unread. For "(3:abc(1:x))" the stack
    // holds the root, then root and child, then the root, then nothing.
    platform::Result Read(SExpression* root) {
        platform::Result code = OpenList();
        if (!code.ok()) return code;
        std::vector<SExpression*> open;
        open.reserve(16);
        open.push_back(root);
        code = FirstElement(root, &open);
        while (code.ok() && !open.empty()) {
            SkipSpace();
            if (AtElementEnd()) return VESK2_ERR_INVALID_S_EXPRESSION;
            SExpression* list = open.back();
            unsigned char c = text_[position_];
            if (c == ')') {
                ++position_;
                open.pop_back();
            } else if (c == '(') {
                // The stack includes the root, so at most kMaxReaderNesting lists are open at
                // once.
                if (open.size() >= static_cast<std::size_t>(kMaxReaderNesting)) {
                    return VESK2_ERR_INVALID_S_EXPRESSION;
                }
                code = OpenList();
                if (!code.ok()) return code;
                auto* child = new (std::nothrow) SExpression(context_);
                if (!child) return VESK2_ERR_MEM_ALLOC;
                code = list->Append(child);
                if (!code.ok()) {
                    // A failed Append leaves the child with this method; after a successful one
                    // the list holds it and `open` keeps a plain pointer.
                    child->Release();
                    return code;
                }
                open.push_back(child);
                code = FirstElement(child, &open);
            } else {
                code = AppendAtom(list);
            }
        }
        return code;
    }

  private:
    // Where an element is expected, a NUL ends the text as its length does.
    bool AtElementEnd() const { return position_ >= length_ || text_[position_] == 0; }

    void SkipSpace() {
        while (position_ < length_ && IsSpace(text_[position_])) ++position_;
    }

    // A required literal: VESK2_ERR_BUFFER_OVERFLOW when the text ends first,
    // VESK2_ERR_UNEXPECTED_CHAR on another byte.
    platform::Result Literal(unsigned char c) {
        if (position_ >= length_) return VESK2_ERR_BUFFER_OVERFLOW;
        if (text_[position_] != c) return VESK2_ERR_UNEXPECTED_CHAR;
        ++position_;
        return platform::kOk;
    }

    platform::Result OpenList() {
        SkipSpace();
        // Tested before Literal so that a NUL here counts as the end of the text and not as an
        // unexpected character.
        if (AtElementEnd()) return VESK2_ERR_BUFFER_OVERFLOW;
        return Literal('(');
    }

    // Right after "(": ")" closes an empty list, else an atom must follow.
    platform::Result FirstElement(SExpression* list, std::vector<SExpression*>* open) {
        // No whitespace is skipped before the ")" test, so "()" is an empty list but "( )" is
        // refused: AppendAtom skips the space and meets ")" where it needs a colon. A list as
        // first element fails the same way.
        if (AtElementEnd()) return VESK2_ERR_INVALID_S_EXPRESSION;
        if (text_[position_] == ')') {
            ++position_;
            open->pop_back();
            return platform::kOk;
        }
        return AppendAtom(list);
    }

    platform::Result AppendAtom(SExpression* list) {
        SkipSpace();
        // Growth stops once the count is above 32 bits, at about 43 billion at most, so 64 bits
        // cannot wrap. Further digits are still consumed.
        std::uint64_t count = 0;
        while (position_ < length_ && text_[position_] >= '0' && text_[position_] <= '9') {
            // Beyond any possible length; the bounds check below refuses it.
            if (count <= 0xFFFFFFFFu) count = count * 10 + (text_[position_] - '0');
            ++position_;
        }
        platform::Result code = Literal(':');
        if (!code.ok()) return code;
        // Must come before the cast and the copy. With 4 bytes left, a count of 4 fits and 5 is
        // refused. ByteString::kMaxLength is not applied here.
        if (count > static_cast<std::uint64_t>(length_ - position_)) {
            return VESK2_ERR_BUFFER_OVERFLOW;
        }
        Ref<ByteString> atom(new (std::nothrow) ByteString(context_));
        if (!atom) return VESK2_ERR_MEM_ALLOC;
        code = atom->SetBytes(text_ + position_, static_cast<std::uint32_t>(count), kHintNone);
        if (code.ok()) code = list->Append(atom.Get());
        if (!code.ok()) return code;
        // The list has taken over the reference, so the Ref lets go without releasing; on the
        // earlier returns it releases the atom.
        atom.Detach();
        position_ += static_cast<std::int32_t>(count);
        return platform::kOk;
    }

    const unsigned char* text_;
    std::int32_t length_;
    std::int32_t position_;
    Vesk2Context* context_;
};

}  // namespace

platform::Result ParseCanonical(SExpression** out, const char* text, std::int32_t length,
                                std::int32_t* position, Vesk2Context* context) {
    // *out must be null on entry, so no object the caller still holds is overwritten. A position
    // equal to the length passes and then fails in OpenList.
    if (!out || *out || !text || !position || length < 0 || *position < 0 || *position > length) {
        return VESK2_ERR_INVALID_PARAM;
    }
    Ref<SExpression> root(new (std::nothrow) SExpression(context));
    if (!root) return VESK2_ERR_MEM_ALLOC;
    CountedText reader(text, length, *position, context);
    // Growing the vector in Read can throw, so it runs inside CatchExhaustion, with the root held
    // outside by its Ref.
    platform::Result code =
        vesk2::platform::CatchExhaustion([&] { return reader.Read(root.Get()); });
    if (!code.ok()) return code;
    *position = reader.Position();
    *out = root.Detach();
    return platform::kOk;
}

}  // namespace vesk2::sexp
