// SPDX-License-Identifier: Apache-2.0
// ByteString: an atom, a byte string with a display hint.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/result.h"
#include "sexp/expression.h"

namespace vesk2::sexp {
class ByteSource;
class ByteBuffer;
}  // namespace vesk2::sexp

namespace vesk2::sexp {

class ByteString : public DExpression {
  public:
    // Largest atom read from a stream or set through SetData.
    static constexpr std::uint32_t kMaxLength = 8192;

    explicit ByteString(Vesk2Context* context) : DExpression(context) {}
    ~ByteString() override;

    vesk2::platform::Result HashInto(HashHandle hash, bool omitHints) const override;
    std::uint32_t CanonicalLength() const override;
    std::uint32_t TextLength() const override;
    vesk2::platform::Result WriteCanonical(std::uint8_t* buffer, std::uint32_t* position,
                                           std::uint32_t size) const override;
    vesk2::platform::Result WriteText(char* buffer, std::uint32_t* position,
                                      std::uint32_t size) const override;
    vesk2::platform::Result Display(DisplaySink sink, void* sinkContext, int depth) const override;
    vesk2::platform::Result WriteToFile(vesk2::platform::File& file) const override;
    bool IsList() const final { return false; }
    // A new NUL-terminated UTF-16 string decoded from the bytes as UTF-8
    // (malformed bytes become U+FFFD); the caller frees it with
    // vesk2::platform::MemFree. Null when memory runs out.
    char16_t* ToWide() const;

    // Copies the bytes and sets the hint. VESK2_ERR_INVALID_PARAM for
    // length 0 (or null bytes), VESK2_ERR_MAX_BYTE_STRING above 8192,
    // VESK2_ERR_MEM_ALLOC for memory.
    vesk2::platform::Result SetData(const void* bytes, std::uint32_t length, std::uint32_t hint);
    // Sets the bytes with no length rule (empty and long atoms allowed), for
    // readers that apply their own limits. VESK2_ERR_INVALID_PARAM for null
    // bytes with a length above 0, VESK2_ERR_MEM_ALLOC for memory.
    vesk2::platform::Result SetBytes(const void* bytes, std::uint32_t length, std::uint32_t hint);
    // Makes room for `length` bytes and sets the length; a present buffer is
    // kept when its size is at least `length` and below `length` + 8, else
    // a buffer of exactly `length` bytes replaces it. VESK2_ERR_MEM_ALLOC for
    // memory.
    vesk2::platform::Result Reserve(std::uint32_t length);
    // True when the bytes are exactly the text (without its NUL).
    bool EqualsText(const char* text) const;
    // Reads one atom of the stream encoding (hint, length, colon, bytes).
    vesk2::platform::Result ReadAtom(vesk2::sexp::ByteSource* source);
    // The same read from a buffer in memory: a whole atom without a hint is
    // taken straight from the bytes, anything else the general way, with
    // the same results and positions.
    vesk2::platform::Result ReadAtom(vesk2::sexp::ByteBuffer* source);

    std::uint32_t Hint() const { return hint_; }
    void SetHint(std::uint32_t hint) { hint_ = hint; }
    std::uint32_t Length() const { return length_; }
    const std::uint8_t* Data() const { return data_; }
    std::uint8_t* MutableData() { return data_; }
    // Frees the bytes; the length becomes 0.
    void FreeData();

  protected:
    std::uint32_t hint_ = 0;
    std::uint32_t length_ = 0;
    std::uint8_t* data_ = nullptr;
    // Size of the block data_ points at (at least length_).
    std::uint32_t capacity_ = 0;
};

// The header that precedes an atom's bytes: the hint text (unless omitted),
// then the length in decimal and ":". Returns its size; `out` holds at
// least kAtomHeaderSize bytes.
constexpr std::size_t kAtomHeaderSize = 24;
std::size_t AtomHeader(std::uint32_t hint, std::uint32_t length, bool withHint, char* out);

// The text "[bin]", "[utf-8]" or "[num]" of a hint, or "" for 0 and any code
// above 3.
const char* HintText(std::uint32_t hint);

}  // namespace vesk2::sexp
