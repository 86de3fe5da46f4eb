// SPDX-License-Identifier: Apache-2.0
#include "sexp/byte_string.h"

#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "sexp/byte_buffer.h"
#include "sexp/crypto_calls.h"

namespace vesk2::sexp {
namespace {

// Keeps an atom's bytes and hint, and turns them into canonical text, plain text, display output,
// file output and hash input. AtomHeader builds the length prefix for hashing, canonical writing
// and file writing, which differ in whether the hint text goes in front. ReadAtom fills an atom
// from a byte source; its direct path for memory buffers hands over to the general path before it
// has moved the position. Storage is changed through Reserve, SetBytes and FreeData, which keep
// length_ within capacity_.
std::uint32_t DecimalDigits(std::uint32_t value) {
    // Starts at 1 because 0 is still written with one digit; 9 gives 1, 10 gives 2 and 8192 gives
    // 4.
    std::uint32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// An empty run counts as printable. One byte outside the range, such as a line break, makes
// Display use Base64 for an atom without a hint.
bool AllPrintable(const std::uint8_t* bytes, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    }
    return true;
}

platform::Result Hand(DisplaySink sink, void* sinkContext, const void* bytes, std::size_t length) {
    // An empty piece never reaches the sink, so `bytes` may be null here.
    if (length == 0) return platform::kOk;
    return sink(static_cast<const char*>(bytes), static_cast<std::uint32_t>(length), sinkContext);
}

// Stream hint texts (without brackets) and their codes.
struct HintName {
    const char* name;
    std::uint32_t code;
};
constexpr HintName kHintNames[] = {{"bin", kHintBin}, {"utf-8", kHintUtf8}, {"num", kHintNum}};
constexpr int kMaxHintBytes = 10;
// Enough digits for kMaxLength, 8192. Values from 8193 to 9999 still get through and need the
// separate length test.
constexpr int kMaxLengthDigits = 4;

}  // namespace

const char* HintText(std::uint32_t hint) {
    switch (hint) {
        case kHintBin:
            return "[bin]";
        case kHintUtf8:
            return "[utf-8]";
        case kHintNum:
            return "[num]";
        default:
            return "";
    }
}

// The longest header is "[utf-8]", ten digits and a colon, 18 characters, which fits
// kAtomHeaderSize with its NUL. The NUL is not in the returned size. Five bytes with kHintBin give
// "[bin]5:".
std::size_t AtomHeader(std::uint32_t hint, std::uint32_t length, bool withHint, char* out) {
    int n = std::snprintf(out, kAtomHeaderSize, "%s%u:", withHint ? HintText(hint) : "", length);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

ByteString::~ByteString() {
    vesk2::platform::MemFree(data_);
}

void ByteString::FreeData() {
    vesk2::platform::MemFree(data_);
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

platform::Result ByteString::HashInto(HashHandle hash, bool omitHints) const {
    char header[kAtomHeaderSize];
    // With omitHints the hashed input is what WriteCanonical writes, such as "3:abc"; otherwise
    // the text of a known hint comes first and becomes part of the digest.
    std::size_t headerLength = AtomHeader(hint_, length_, !omitHints, header);
    std::uint64_t ctx = CryptoHandle();
    platform::Result code =
        crypto::HashUpdate(hash, header, static_cast<std::uint32_t>(headerLength), ctx);
    if (code.ok() && length_ > 0) code = crypto::HashUpdate(hash, data_, length_, ctx);
    return code;
}

std::uint32_t ByteString::CanonicalLength() const {
    // Must agree with WriteCanonical, which leaves out the hint: 12 bytes take 2 digits, a colon
    // and the bytes, 15 in all.
    return DecimalDigits(length_) + 1 + length_;
}

std::uint32_t ByteString::TextLength() const {
    return length_ + 1;
}

platform::Result ByteString::WriteCanonical(std::uint8_t* buffer, std::uint32_t* position,
                                            std::uint32_t size) const {
    if (!buffer || !position) return VESK2_ERR_INVALID_PARAM;
    char header[kAtomHeaderSize];
    std::size_t headerLength = AtomHeader(hint_, length_, false, header);
    // Summed in 64 bits so that a large position and length cannot wrap and pass the check. The
    // check comes before both copies, so on an overflow the buffer and the position are unchanged.
    std::uint64_t end = std::uint64_t{*position} + headerLength + length_;
    if (end > size) return VESK2_ERR_BUFFER_OVERFLOW;
    std::memcpy(buffer + *position, header, headerLength);
    if (length_ > 0) std::memcpy(buffer + *position + headerLength, data_, length_);
    *position = static_cast<std::uint32_t>(end);
    return platform::kOk;
}

platform::Result ByteString::WriteText(char* buffer, std::uint32_t* position,
                                       std::uint32_t size) const {
    if (!buffer || !position) return VESK2_ERR_INVALID_PARAM;
    std::uint64_t end = std::uint64_t{*position} + length_;
    // The NUL needs room, but the position ends on it, so a following write replaces it. Three
    // bytes at position 0 need a size of at least 4 and leave the position at 3.
    if (end + 1 > size) return VESK2_ERR_BUFFER_OVERFLOW;
    if (length_ > 0) std::memcpy(buffer + *position, data_, length_);
    buffer[end] = '\0';
    *position = static_cast<std::uint32_t>(end);
    return platform::kOk;
}

platform::Result ByteString::Display(DisplaySink sink, void* sinkContext, int) const {
    if (!sink) return VESK2_ERR_INVALID_PARAM;
    bool raw;
    switch (hint_) {
        case kHintNone:
            raw = AllPrintable(data_, length_);
            break;
        case kHintBin:
            raw = false;
            break;
        case kHintUtf8:
            raw = true;
            break;
        case kHintNum: {
            // An empty number shows nothing.
            if (length_ == 0) return platform::kOk;
            // The value shown is that of the first byte alone, 0 to 255, so 8 characters are
            // enough.
            char digits[8];
            int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(data_[0]));
            return Hand(sink, sinkContext, digits, static_cast<std::size_t>(n));
        }
        default:
            return platform::kOk;
    }
    if (raw) return Hand(sink, sinkContext, data_, length_);
    char* text = nullptr;
    std::uint32_t textLength = 0;
    platform::Result code = crypto::Base64(data_, length_, &text, &textLength);
    if (code.ok()) code = Hand(sink, sinkContext, "|", 1);
    if (code.ok()) code = Hand(sink, sinkContext, text, textLength);
    if (code.ok()) code = Hand(sink, sinkContext, "|", 1);
    // The text belongs to this method once Base64 succeeds, so it is freed even when the sink has
    // stopped the output halfway.
    vesk2::platform::MemFree(text);
    return code;
}

platform::Result ByteString::WriteToFile(vesk2::platform::File& file) const {
    char header[kAtomHeaderSize];
    std::size_t headerLength = AtomHeader(hint_, length_, true, header);
    if (!file.Write(header, headerLength) || !file.Write(data_, length_)) {
        return VESK2_ERR_WRITE_FILE;
    }
    return platform::kOk;
}

char16_t* ByteString::ToWide() const {
    return vesk2::platform::NewUtf16Copy(reinterpret_cast<const char*>(data_), length_);
}

platform::Result ByteString::SetData(const void* bytes, std::uint32_t length, std::uint32_t hint) {
    if (length == 0 || !bytes) return VESK2_ERR_INVALID_PARAM;
    if (length > kMaxLength) return VESK2_ERR_MAX_BYTE_STRING;
    return SetBytes(bytes, length, hint);
}

platform::Result ByteString::SetBytes(const void* bytes, std::uint32_t length, std::uint32_t hint) {
    if (!bytes && length > 0) return VESK2_ERR_INVALID_PARAM;
    // A block is reused when it wastes fewer than 8 bytes: capacity 20 serves lengths 13 to 20,
    // while 12 and 21 get a new block. The capacity test comes first because the unsigned
    // difference would otherwise wrap.
    bool keep = data_ && capacity_ >= length && capacity_ - length < 8;
    if (keep) {
        // memmove, because the bytes may come from this same block and overlap.
        if (length > 0) std::memmove(data_, bytes, length);
    } else {
        // The new block is filled before the old one goes, so that bytes taken
        // from this atom itself stay valid.
        std::uint8_t* block = nullptr;
        if (length > 0) {
            block = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(length));
            // Nothing in the atom has changed yet, so it keeps its old bytes, length and hint.
            if (!block) return VESK2_ERR_MEM_ALLOC;
            std::memcpy(block, bytes, length);
        }
        vesk2::platform::MemFree(data_);
        data_ = block;
        capacity_ = length;
    }
    length_ = length;
    hint_ = hint;
    return platform::kOk;
}

platform::Result ByteString::Reserve(std::uint32_t length) {
    if (data_ && capacity_ >= length && capacity_ - length < 8) {
        length_ = length;
        return platform::kOk;
    }
    // Unlike SetBytes, this drops the old bytes before allocating, so a failure leaves the atom
    // empty. The new block is not initialised and hint_ is untouched; the caller fills in both.
    FreeData();
    if (length == 0) return platform::kOk;
    data_ = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(length));
    if (!data_) return VESK2_ERR_MEM_ALLOC;
    capacity_ = length;
    length_ = length;
    return platform::kOk;
}

bool ByteString::EqualsText(const char* text) const {
    if (!text) return false;
    std::size_t length = std::strlen(text);
    // An empty text equals an empty atom without giving memcmp a data_ that may be null. An atom
    // with a NUL among its bytes equals no text.
    return length == length_ && (length == 0 || std::memcmp(data_, text, length) == 0);
}

platform::Result ByteString::ReadAtom(vesk2::sexp::ByteBuffer* source) {
    if (!source || !source->HasData())
        return ReadAtom(static_cast<vesk2::sexp::ByteSource*>(source));
    const std::uint8_t* at = source->Data() + source->Position();
    const std::int32_t left = source->Remaining();
    std::int32_t digits = 0;
    std::uint32_t length = 0;
    // Looks ahead by index and leaves the position alone, so the general reader can start over
    // from the same byte. A fifth digit fails the colon test below and is reported there.
    while (digits < left && digits < kMaxLengthDigits && at[digits] >= '0' && at[digits] <= '9') {
        length = length * 10 + static_cast<std::uint32_t>(at[digits] - '0');
        ++digits;
    }
    // Only a complete atom: digits, a colon and all its bytes, where "0:"
    // must not be the very last bytes (a read of 0 bytes at the end fails).
    const std::int64_t need = std::int64_t(digits) + 1 + length;
    // `digits == left` is tested before at[digits] is read, which keeps that read inside the data.
    // For "3:abc" need is 5, so 5 bytes left pass and 4 go the general way; "0:" has need 2 and
    // takes at least 3 left.
    if (digits == 0 || digits == left || at[digits] != ':' || length > kMaxLength ||
        (length > 0 ? need > left : need >= left))
        return ReadAtom(static_cast<vesk2::sexp::ByteSource*>(source));
    // The position passes the header before Reserve and the bytes after it, so a memory failure
    // stops where the general reader would.
    source->Skip(digits + 1);
    platform::Result code = Reserve(length);
    if (!code.ok()) {
        FreeData();
        return code;
    }
    if (length > 0) std::memcpy(data_, at + digits + 1, length);
    source->Skip(static_cast<std::int32_t>(length));
    hint_ = kHintNone;
    return platform::kOk;
}

platform::Result ByteString::ReadAtom(vesk2::sexp::ByteSource* source) {
    if (!source) return VESK2_ERR_PARAM_NULL;
    std::uint32_t hint = kHintNone;
    if (source->GetByte(false) == '[') {
        source->Match("[", 1, vesk2::sexp::ByteBuffer::kMoveAlways);
        char text[kMaxHintBytes + 1];
        int count = 0;
        for (;;) {
            int byte = source->GetByte(true);
            if (byte == ']') break;
            // The end of the data counts as a byte that is not "]".
            if (byte < 0 || count == kMaxHintBytes) return VESK2_ERR_PARSE_FILE;
            text[count++] = static_cast<char>(byte);
        }
        text[count] = '\0';
        bool known = false;
        for (const HintName& name : kHintNames) {
            if (std::strcmp(text, name.name) == 0) {
                hint = name.code;
                known = true;
            }
        }
        if (!known) return VESK2_ERR_PARSE_FILE;
    }
    std::uint32_t length = 0;
    int digits = 0;
    for (int byte = source->GetByte(false); byte >= '0' && byte <= '9';
         byte = source->GetByte(false)) {
        // The digit is counted before it is taken, so the fifth stays unread. Leading zeros count:
        // "0005:" is accepted, "00005:" is not.
        if (++digits > kMaxLengthDigits) return VESK2_ERR_MAX_BYTE_STRING;
        source->GetByte(true);
        length = length * 10 + static_cast<std::uint32_t>(byte - '0');
    }
    if (length > kMaxLength) return VESK2_ERR_MAX_BYTE_STRING;
    platform::Result code = source->Match(":", 1, vesk2::sexp::ByteBuffer::kMoveAlways);
    if (!code.ok()) return code;
    code = Reserve(length);
    if (code.ok()) {
        // Read reports the end of the data even for 0 bytes, so "0:" as the
        // very last bytes is a short atom like any other.
        std::uint8_t none;
        // Read refuses a null destination, and data_ may be null for length 0, so a local byte
        // takes its place.
        std::int32_t got =
            source->Read(length ? data_ : &none, static_cast<std::int32_t>(length), true);
        if (got != static_cast<std::int32_t>(length)) code = VESK2_ERR_PARSE_FILE;
    }
    // Once Reserve has run, a failure empties the atom so that no partly filled block remains. The
    // earlier returns leave its old contents alone.
    if (!code.ok()) {
        FreeData();
        return code;
    }
    hint_ = hint;
    return platform::kOk;
}

}  // namespace vesk2::sexp
