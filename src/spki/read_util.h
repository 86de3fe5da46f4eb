// Small helpers shared by the strict readers of the signed objects.
#pragma once

#include <cstdint>
#include <new>

#include "sexp/byte_buffer.h"
#include "sexp/byte_string.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"

namespace vesk2::spki {

// A new object of kind T under `context`, held by a Ref; empty when memory
// runs out.
template <class T>
sexp::Ref<T> MakeNew(Vesk2Context* context) {
    return sexp::Ref<T>(new (std::nothrow) T(context));
}

// Matches a NUL-terminated literal at the buffer's position.
inline std::uint32_t MatchText(vesk2::sexp::ByteBuffer* buffer, const char* literal,
                               int mode = vesk2::sexp::ByteBuffer::kMoveAlways) {
    return buffer->Match(literal, vesk2::sexp::ByteBuffer::kTerminated, mode);
}

// Matches an optional literal: true (and moved past it) only when it stands
// at the position; otherwise the position does not move.
inline bool MatchOptional(vesk2::sexp::ByteBuffer* buffer, const char* literal) {
    return MatchText(buffer, literal, vesk2::sexp::ByteBuffer::kMoveIfEqual) == 0;
}

// True when the literal stands at the position; the position never moves.
inline bool LooksAt(vesk2::sexp::ByteBuffer* buffer, const char* literal) {
    return MatchText(buffer, literal, vesk2::sexp::ByteBuffer::kMoveNever) == 0;
}

// Reads one atom of kind T (ByteString or TimeStamp) from the stream.
template <class T>
std::uint32_t ReadNewAtom(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                          sexp::Ref<T>* out) {
    sexp::Ref<T> atom = MakeNew<T>(context);
    if (!atom) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t result = atom->ReadAtom(buffer);
    if (result != 0) return result;
    *out = std::move(atom);
    return 0;
}

// Appends the list (name element) to `list`. The element's reference moves
// into the new pair, also on failure (it is then released).
std::uint32_t AppendPair(sexp::SExpression* list, const char* name, sexp::DExpression* element);

// Appends `element` and hands it the caller's reference; on failure the
// reference is released.
std::uint32_t AppendOwned(sexp::SExpression* list, sexp::DExpression* element);

// Appends `element` with a new reference of its own; the caller keeps its.
std::uint32_t AppendShared(sexp::SExpression* list, sexp::DExpression* element);

}  // namespace vesk2::spki
