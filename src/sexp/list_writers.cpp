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

    std::uint32_t Feed(const void* bytes, std::size_t length) {
        if (length >= sizeof block_) {
            std::uint32_t code = Flush();
            if (code == 0) {
                code = crypto::HashUpdate(hash_, bytes, static_cast<std::uint32_t>(length), ctx_);
            }
            return code;
        }
        if (used_ + length > sizeof block_) {
            std::uint32_t code = Flush();
            if (code != 0) return code;
        }
        std::memcpy(block_ + used_, bytes, length);
        used_ += length;
        return 0;
    }

    std::uint32_t Flush() {
        if (used_ == 0) return 0;
        std::uint32_t code =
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

    std::uint32_t Open(const SExpression&, int) { return feeder.Feed("(", 1); }
    std::uint32_t Element(const SExpression&, bool, int) { return 0; }
    std::uint32_t Close(const SExpression&, int) { return feeder.Feed(")", 1); }
    std::uint32_t Atom(const DExpression& element, int) {
        const auto* atom = dynamic_cast<const ByteString*>(&element);
        if (!atom) {
            std::uint32_t code = feeder.Flush();
            return code ? code : element.HashInto(feeder.Handle(), omitHints);
        }
        char header[kAtomHeaderSize];
        std::size_t headerLength = AtomHeader(atom->Hint(), atom->Length(), !omitHints, header);
        std::uint32_t code = feeder.Feed(header, headerLength);
        if (code == 0 && atom->Length() > 0) code = feeder.Feed(atom->Data(), atom->Length());
        return code;
    }
};

// Sums sizes in 64 bits; the caller saturates to 32.
struct LengthVisitor {
    bool text;  // printable text form instead of canonical encoding
    std::uint64_t total = 0;

    std::uint32_t Open(const SExpression&, int) {
        total += text ? 3 : 2;
        return 0;
    }
    std::uint32_t Element(const SExpression&, bool first, int) {
        if (text && !first) total += 1;
        return 0;
    }
    std::uint32_t Close(const SExpression&, int) { return 0; }
    std::uint32_t Atom(const DExpression& element, int) {
        total += text ? element.TextLength() : element.CanonicalLength();
        return 0;
    }
};

struct CanonicalVisitor {
    std::uint8_t* buffer;
    std::uint32_t* position;
    std::uint32_t size;

    std::uint32_t Put(char c) {
        if (*position >= size) return VESK2_ERR_BUFFER_OVERFLOW;
        buffer[(*position)++] = static_cast<std::uint8_t>(c);
        return 0;
    }
    std::uint32_t Open(const SExpression&, int) { return Put('('); }
    std::uint32_t Element(const SExpression&, bool, int) { return 0; }
    std::uint32_t Close(const SExpression&, int) { return Put(')'); }
    std::uint32_t Atom(const DExpression& element, int) {
        return element.WriteCanonical(buffer, position, size);
    }
};

struct TextVisitor {
    char* buffer;
    std::uint32_t* position;
    std::uint32_t size;

    // Writes one byte and the NUL after it, leaving the position on the NUL.
    std::uint32_t Put(char c) {
        if (std::uint64_t{*position} + 2 > size) return VESK2_ERR_BUFFER_OVERFLOW;
        buffer[(*position)++] = c;
        buffer[*position] = '\0';
        return 0;
    }
    std::uint32_t Open(const SExpression&, int) { return Put('('); }
    std::uint32_t Element(const SExpression&, bool first, int) { return first ? 0 : Put(' '); }
    std::uint32_t Close(const SExpression&, int) { return Put(')'); }
    std::uint32_t Atom(const DExpression& element, int) {
        return element.WriteText(buffer, position, size);
    }
};

struct DisplayVisitor {
    DisplaySink sink;
    void* sinkContext;

    std::uint32_t Open(const SExpression&, int depth) {
        return depth > 0 ? sink("(", 1, sinkContext) : 0;
    }
    std::uint32_t Element(const SExpression&, bool first, int) {
        return first ? 0 : sink(" ", 1, sinkContext);
    }
    std::uint32_t Close(const SExpression&, int depth) {
        return depth > 0 ? sink(")", 1, sinkContext) : 0;
    }
    std::uint32_t Atom(const DExpression& element, int depth) {
        return element.Display(sink, sinkContext, depth);
    }
};

struct FileVisitor {
    vesk2::platform::File& file;

    std::uint32_t Open(const SExpression&, int) {
        return file.Write("(", 1) ? 0 : VESK2_ERR_WRITE_FILE;
    }
    std::uint32_t Element(const SExpression&, bool, int) { return 0; }
    std::uint32_t Close(const SExpression&, int) {
        return file.Write(")", 1) ? 0 : VESK2_ERR_WRITE_FILE;
    }
    std::uint32_t Atom(const DExpression& element, int) { return element.WriteToFile(file); }
};

std::uint32_t Saturate(std::uint64_t value) {
    return value >= UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t SExpression::HashInto(HashHandle hash, bool omitHints) const {
    HashFeeder feeder(hash, CryptoHandle());
    HashVisitor visitor{feeder, omitHints};
    std::uint32_t code = WalkTree(*this, 0, visitor);
    return code ? code : feeder.Flush();
}

std::uint32_t SExpression::CanonicalLength() const {
    LengthVisitor visitor{false};
    if (WalkTree(*this, 0, visitor) != 0) return UINT32_MAX;
    return Saturate(visitor.total);
}

std::uint32_t SExpression::TextLength() const {
    LengthVisitor visitor{true};
    if (WalkTree(*this, 0, visitor) != 0) return UINT32_MAX;
    return Saturate(visitor.total);
}

std::uint32_t SExpression::WriteCanonical(std::uint8_t* buffer, std::uint32_t* position,
                                          std::uint32_t size) const {
    if (!buffer || !position) return VESK2_ERR_INVALID_PARAM;
    CanonicalVisitor visitor{buffer, position, size};
    return WalkTree(*this, 0, visitor);
}

std::uint32_t SExpression::WriteText(char* buffer, std::uint32_t* position,
                                     std::uint32_t size) const {
    if (!buffer || !position) return VESK2_ERR_INVALID_PARAM;
    TextVisitor visitor{buffer, position, size};
    return WalkTree(*this, 0, visitor);
}

std::uint32_t SExpression::Display(DisplaySink sink, void* sinkContext, int depth) const {
    if (!sink) return VESK2_ERR_INVALID_PARAM;
    DisplayVisitor visitor{sink, sinkContext};
    return WalkTree(*this, depth, visitor);
}

std::uint32_t SExpression::WriteToFile(vesk2::platform::File& file) const {
    FileVisitor visitor{file};
    return WalkTree(*this, 0, visitor);
}

std::uint32_t SExpression::ToCanonical(std::uint8_t** buffer, std::uint32_t* length) const {
    if (!buffer || *buffer || !length) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t size = CanonicalLength();
    if (size == UINT32_MAX) return VESK2_ERR_MEM_ALLOC;
    auto* out = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(size));
    if (!out) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t position = 0;
    std::uint32_t code = WriteCanonical(out, &position, size);
    if (code != 0) {
        vesk2::platform::MemFree(out);
        return code;
    }
    *buffer = out;
    *length = position;
    return 0;
}

}  // namespace vesk2::sexp
