// SPDX-License-Identifier: Apache-2.0
// The writers of lists: every encoding of a tree, produced by one iterative
// walk (see tree_walk.h) so that depth never threatens the call stack.
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "sexp/byte_string.h"
#include "sexp/crypto_calls.h"
#include "sexp/s_expression.h"
#include "sexp/tree_walk.h"

namespace vesk2::sexp {
namespace {

// Collects small pieces so that the crypto module is called for blocks
// rather than for every parenthesis.
class HashFeeder {
  public:
    HashFeeder(HashHandle hash, std::uint64_t ctx) : hash_(hash), ctx_(ctx) {}

    platform::Result Feed(const void* bytes, std::size_t length) {
        if (length >= sizeof block_) {
            platform::Result code = Flush();
            if (code.ok()) {
                code = crypto::HashUpdate(hash_, bytes, static_cast<std::uint32_t>(length), ctx_);
            }
            return code;
        }
        if (used_ + length > sizeof block_) {
            platform::Result code = Flush();
            if (!code.ok()) return code;
        }
        std::memcpy(block_ + used_, bytes, length);
        used_ += length;
        return platform::kOk;
    }

    platform::Result Flush() {
        if (used_ == 0) return platform::kOk;
        platform::Result code =
            crypto::HashUpdate(hash_, block_, static_cast<std::uint32_t>(used_), ctx_);
        used_ = 0;
        return code;
    }

    HashHandle Handle() const { return hash_; }

  private:
    HashHandle hash_;
    std::uint64_t ctx_;
    unsigned char block_[4096];
    std::size_t used_ = 0;
};

struct HashVisitor {
    HashFeeder& feeder;
    bool omitHints;

    platform::Result Open(const SExpression&, int) { return feeder.Feed("(", 1); }
    platform::Result Element(const SExpression&, bool, int) { return platform::kOk; }
    platform::Result Close(const SExpression&, int) { return feeder.Feed(")", 1); }
    platform::Result Atom(const DExpression& element, int) {
        const auto* atom = dynamic_cast<const ByteString*>(&element);
        if (!atom) {
            platform::Result code = feeder.Flush();
            return code.ok() ? element.HashInto(feeder.Handle(), omitHints) : code;
        }
        char header[kAtomHeaderSize];
        std::size_t headerLength = AtomHeader(atom->Hint(), atom->Length(), !omitHints, header);
        platform::Result code = feeder.Feed(header, headerLength);
        if (code.ok() && atom->Length() > 0) code = feeder.Feed(atom->Data(), atom->Length());
        return code;
    }
};

// Sums sizes in 64 bits; the caller saturates to 32.
struct LengthVisitor {
    // True gives an upper bound, false the exact size.
    bool text;  // printable text form instead of canonical encoding
    std::uint64_t total = 0;

    platform::Result Open(const SExpression&, int) {
        total += text ? 3 : 2;
        return platform::kOk;
    }
    platform::Result Element(const SExpression&, bool first, int) {
        if (text && !first) total += 1;
        return platform::kOk;
    }
    platform::Result Close(const SExpression&, int) { return platform::kOk; }
    platform::Result Atom(const DExpression& element, int) {
        total += text ? element.TextLength() : element.CanonicalLength();
        return platform::kOk;
    }
};

struct CanonicalVisitor {
    std::uint8_t* buffer;
    std::uint32_t* position;
    std::uint32_t size;

    platform::Result Put(char c) {
        if (*position >= size) return VESK2_ERR_BUFFER_OVERFLOW;
        buffer[(*position)++] = static_cast<std::uint8_t>(c);
        return platform::kOk;
    }
    platform::Result Open(const SExpression&, int) { return Put('('); }
    platform::Result Element(const SExpression&, bool, int) { return platform::kOk; }
    platform::Result Close(const SExpression&, int) { return Put(')'); }
    platform::Result Atom(const DExpression& element, int) {
        return element.WriteCanonical(buffer, position, size);
    }
};

struct TextVisitor {
    char* buffer;
    std::uint32_t* position;
    std::uint32_t size;

    // Writes one byte and the NUL after it, leaving the position on the NUL.
    platform::Result Put(char c) {
        if (std::uint64_t{*position} + 2 > size) return VESK2_ERR_BUFFER_OVERFLOW;
        buffer[(*position)++] = c;
        buffer[*position] = '\0';
        return platform::kOk;
    }
    platform::Result Open(const SExpression&, int) { return Put('('); }
    platform::Result Element(const SExpression&, bool first, int) {
        return first ? platform::kOk : Put(' ');
    }
    platform::Result Close(const SExpression&, int) { return Put(')'); }
    platform::Result Atom(const DExpression& element, int) {
        return element.WriteText(buffer, position, size);
    }
};

struct DisplayVisitor {
    DisplaySink sink;
    void* sinkContext;

    platform::Result Open(const SExpression&, int depth) {
        return depth > 0 ? sink("(", 1, sinkContext) : platform::kOk;
    }
    platform::Result Element(const SExpression&, bool first, int) {
        return first ? platform::kOk : sink(" ", 1, sinkContext);
    }
    platform::Result Close(const SExpression&, int depth) {
        return depth > 0 ? sink(")", 1, sinkContext) : platform::kOk;
    }
    platform::Result Atom(const DExpression& element, int depth) {
        return element.Display(sink, sinkContext, depth);
    }
};

struct FileVisitor {
    vesk2::platform::File& file;

    platform::Result Open(const SExpression&, int) {
        return file.Write("(", 1) ? platform::kOk : VESK2_ERR_WRITE_FILE;
    }
    platform::Result Element(const SExpression&, bool, int) { return platform::kOk; }
    platform::Result Close(const SExpression&, int) {
        return file.Write(")", 1) ? platform::kOk : VESK2_ERR_WRITE_FILE;
    }
    platform::Result Atom(const DExpression& element, int) { return element.WriteToFile(file); }
};

// UINT32_MAX doubles as the mark for "too large or failed", so callers must not take it for a
// usable size.
std::uint32_t Saturate(std::uint64_t value) {
    return value >= UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

}  // namespace

platform::Result SExpression::HashInto(HashHandle hash, bool omitHints) const {
    HashFeeder feeder(hash, CryptoHandle());
    HashVisitor visitor{feeder, omitHints};
    platform::Result code = WalkTree(*this, 0, visitor);
    return code.ok() ? feeder.Flush() : code;
}

std::uint32_t SExpression::CanonicalLength() const {
    LengthVisitor visitor{false};
    if (!WalkTree(*this, 0, visitor).ok()) return UINT32_MAX;
    return Saturate(visitor.total);
}

std::uint32_t SExpression::TextLength() const {
    LengthVisitor visitor{true};
    if (!WalkTree(*this, 0, visitor).ok()) return UINT32_MAX;
    return Saturate(visitor.total);
}

platform::Result SExpression::MeasureText(std::uint32_t* length) const {
    LengthVisitor visitor{true};
    const platform::Result walked = WalkTree(*this, 0, visitor);
    *length = walked.ok() ? Saturate(visitor.total) : UINT32_MAX;
    return walked;
}

platform::Result SExpression::WriteCanonical(std::uint8_t* buffer, std::uint32_t* position,
                                             std::uint32_t size) const {
    if (!buffer || !position) return VESK2_ERR_INVALID_PARAM;
    CanonicalVisitor visitor{buffer, position, size};
    return WalkTree(*this, 0, visitor);
}

platform::Result SExpression::WriteText(char* buffer, std::uint32_t* position,
                                        std::uint32_t size) const {
    if (!buffer || !position) return VESK2_ERR_INVALID_PARAM;
    TextVisitor visitor{buffer, position, size};
    return WalkTree(*this, 0, visitor);
}

platform::Result SExpression::Display(DisplaySink sink, void* sinkContext, int depth) const {
    if (!sink) return VESK2_ERR_INVALID_PARAM;
    DisplayVisitor visitor{sink, sinkContext};
    return WalkTree(*this, depth, visitor);
}

platform::Result SExpression::WriteToFile(vesk2::platform::File& file) const {
    FileVisitor visitor{file};
    return WalkTree(*this, 0, visitor);
}

platform::Result SExpression::ToCanonical(std::uint8_t** buffer, std::uint32_t* length) const {
    if (!buffer || *buffer || !length) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t size = CanonicalLength();
    if (size == UINT32_MAX) return VESK2_ERR_MEM_ALLOC;
    auto* out = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(size));
    if (!out) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t position = 0;
    platform::Result code = WriteCanonical(out, &position, size);
    if (!code.ok()) {
        vesk2::platform::MemFree(out);
        return code;
    }
    *buffer = out;
    *length = position;
    return platform::kOk;
}

}  // namespace vesk2::sexp
