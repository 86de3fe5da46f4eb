// SPDX-License-Identifier: Apache-2.0
// Small helpers for the SPKI object tests: canonical text builders, byte
// sources over test bytes, and the encodings of read objects.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "support/byte_source.h"

namespace spkitest {

// An atom in the stream encoding: "[hint]" (when given), length, ':', bytes.
std::string A(std::string_view bytes, std::string_view hint = "");
// A list: "(" the parts ")".
std::string L(std::initializer_list<std::string> parts);
// The hash form (hash algorithm value).
std::string HashText(std::string_view algorithm, std::string_view value);
// A value of n bytes, different for each seed.
std::string Bytes(std::size_t n, char seed = 'a');

// A byte source holding a copy of the bytes.
using Source = vesk2test::ByteSource;

// The hint-free canonical encoding and the file encoding (with hints).
std::string Canonical(const vesk2::sexp::SExpression& list);
std::string FileEncoding(const vesk2::sexp::DExpression& expression);

// Reads `bytes` into a new object of kind T with its member Parse; the code
// and, on success, the object.
template <class T>
vesk2::platform::Result ParseAs(std::string_view bytes, vesk2::sexp::Ref<T>* out,
                                Vesk2Context* context = nullptr) {
    Source source(bytes);
    vesk2::sexp::Ref<T> object(new T(context));
    vesk2::platform::Result result = object->Parse(source.In());
    if (result.ok()) *out = std::move(object);
    return result;
}

// The read position after a failed or successful Parse of `bytes` as T.
template <class T>
vesk2::platform::Result ParseAt(std::string_view bytes, std::int32_t* position) {
    Source source(bytes);
    vesk2::sexp::Ref<T> object(new T(nullptr));
    vesk2::platform::Result result = object->Parse(source.In());
    *position = source.buffer.Position();
    return result;
}

}  // namespace spkitest
