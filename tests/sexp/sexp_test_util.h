// SPDX-License-Identifier: Apache-2.0
// Helpers for the S-expression tests: parse from bytes, encode to bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "sexp/byte_string.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "support/temp_dir.h"

namespace sexptest {

using vesk2::sexp::Ref;
using vesk2::sexp::SExpression;

// Reads one list from `bytes` with the stream reader; *end gets the source
// position afterwards.
inline vesk2::platform::Result ReadStream(const std::string& bytes, Ref<SExpression>* out,
                                          std::int32_t* end = nullptr) {
    vesk2::sexp::ByteBuffer source;
    source.AttachCopy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    vesk2::platform::Result code = vesk2::sexp::ReadList(out->Out(), &source, nullptr);
    if (end) *end = source.Position();
    return code;
}

inline std::string Canonical(const SExpression& list) {
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!list.ToCanonical(&bytes, &length).ok()) return "<failed>";
    std::string out(reinterpret_cast<char*>(bytes), length);
    vesk2::platform::MemFree(bytes);
    return out;
}

// The file encoding, written through WriteToFile into a temporary file.
inline std::string FileEncoding(const vesk2::sexp::DExpression& expression) {
    vesk2test::TempDir dir;
    std::u16string path = vesk2::platform::ToUtf16((dir / "out").string());
    vesk2::platform::File file;
    if (!file.OpenWrite(path.c_str())) return "<open failed>";
    if (!expression.WriteToFile(file).ok() || !file.Close()) return "<write failed>";
    return vesk2test::ReadFile(dir / "out");
}

inline std::string Text(const vesk2::sexp::DExpression& expression) {
    std::string buffer(expression.TextLength(), '\xEE');
    std::uint32_t position = 0;
    if (!expression.WriteText(buffer.data(), &position, static_cast<std::uint32_t>(buffer.size()))
             .ok()) {
        return "<failed>";
    }
    return buffer.substr(0, position);
}

inline Ref<vesk2::sexp::ByteString> Atom(const std::string& bytes, std::uint32_t hint = 0) {
    Ref<vesk2::sexp::ByteString> atom(new vesk2::sexp::ByteString(nullptr));
    atom->SetBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), hint);
    return atom;
}

// A chain of `depth` lists, each holding the next: (((...))).
inline Ref<SExpression> Nested(int depth) {
    Ref<SExpression> root(new SExpression(nullptr));
    SExpression* inner = root.Get();
    // Starts at 1 because the root is the first level: depth 3 appends two children. Append takes
    // over the child's reference, so no Ref is needed here.
    for (int i = 1; i < depth; ++i) {
        auto* child = new SExpression(nullptr);
        inner->Append(child);
        inner = child;
    }
    return root;
}

}  // namespace sexptest
