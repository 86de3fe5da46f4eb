// SPDX-License-Identifier: Apache-2.0
// Small helpers shared by the strict readers of the signed objects.
#pragma once

#include <cstdint>
#include <new>

#include "platform/result.h"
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
inline vesk2::platform::Result MatchText(
    vesk2::sexp::ByteBuffer* buffer, const char* literal,
    vesk2::sexp::ByteBuffer::MatchMode mode = vesk2::sexp::ByteBuffer::kMoveAlways) {
    return buffer->Match(literal, vesk2::sexp::ByteBuffer::kTerminated, mode);
}

// Matches an optional literal: true (and moved past it) only when it stands
// at the position; otherwise the position does not move.
inline bool MatchOptional(vesk2::sexp::ByteBuffer* buffer, const char* literal) {
    return MatchText(buffer, literal, vesk2::sexp::ByteBuffer::kMoveIfEqual).ok();
}

// True when the literal stands at the position; the position never moves.
inline bool LooksAt(vesk2::sexp::ByteBuffer* buffer, const char* literal) {
    return MatchText(buffer, literal, vesk2::sexp::ByteBuffer::kMoveNever).ok();
}

// Reads one atom of kind T (ByteString or TimeStamp) from the stream.
template <class T>
vesk2::platform::Result ReadNewAtom(vesk2::sexp::ByteBuffer* buffer, Vesk2Context* context,
                                    sexp::Ref<T>* out) {
    sexp::Ref<T> atom = MakeNew<T>(context);
    if (!atom) return VESK2_ERR_MEM_ALLOC;
    platform::Result result = atom->ReadAtom(buffer);
    if (!result.ok()) return result;
    *out = std::move(atom);
    return platform::kOk;
}

// Appends the list (name element) to `list`. The element's reference moves
// into the new pair, also on failure (it is then released).
vesk2::platform::Result AppendPair(sexp::SExpression* list, const char* name,
                                   sexp::DExpression* element);

// Appends `element` and hands it the caller's reference; on failure the
// reference is released.
vesk2::platform::Result AppendOwned(sexp::SExpression* list, sexp::DExpression* element);

// Appends `element` with a new reference of its own; the caller keeps its.
vesk2::platform::Result AppendShared(sexp::SExpression* list, sexp::DExpression* element);

}  // namespace vesk2::spki
