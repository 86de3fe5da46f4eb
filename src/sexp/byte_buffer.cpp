// SPDX-License-Identifier: Apache-2.0
#include "sexp/byte_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/file.h"
#include "platform/memory.h"
#include "vesk2.h"

namespace vesk2::sexp {

// Holds a block of bytes in memory with a read position, and serves matching, seeking and reading
// from it. Attach, AttachCopy, TakeSpan and LoadLimited fill a buffer; each refuses when data_ is
// already set and otherwise starts at position 0. Match, Seek, GetByte and Read keep the position
// within 0..size_, so the difference of the two can be used as the number of bytes left. The
// destructor frees block_ when the data is a span inside a larger block, because data_ is then not
// the address that was allocated.
ByteBuffer::~ByteBuffer() {
    vesk2::platform::MemFree(block_ ? block_ : data_);
}

platform::Result ByteBuffer::CreateFromFile(const char16_t* path,
                                            std::unique_ptr<ByteBuffer>* out) {
    return CreateFromFile(path, kDefaultLimit, out);
}

platform::Result ByteBuffer::CreateFromFile(const char16_t* path, std::int32_t maximum,
                                            std::unique_ptr<ByteBuffer>* out) {
    // Whatever *out held is destroyed here, even when the load then fails.
    out->reset();
    std::unique_ptr<ByteBuffer> buffer(new (std::nothrow) ByteBuffer());
    if (!buffer) return platform::Result::Memory();
    const platform::Result result = buffer->LoadLimited(path, maximum);
    if (result.ok()) *out = std::move(buffer);
    return result;
}

platform::Result ByteBuffer::Attach(std::uint8_t* data, std::int32_t size) {
    if (data_) return VESK2_ERR_INVALID_DATA;
    // Null with size 0 passes, but data_ stays null, so the buffer still counts as empty: reads
    // return -1 and another Attach is accepted.
    if (size < 0 || (!data && size > 0)) return VESK2_ERR_INVALID_PARAM;
    data_ = data;
    size_ = size;
    position_ = 0;
    return platform::kOk;
}

platform::Result ByteBuffer::AttachCopy(const void* data, std::int32_t size) {
    if (data_) return VESK2_ERR_INVALID_DATA;
    if (size < 0 || (!data && size > 0)) return VESK2_ERR_INVALID_PARAM;
    auto* copy =
        static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(static_cast<std::size_t>(size)));
    if (!copy) return VESK2_ERR_MEM_ALLOC;
    if (size > 0) std::memcpy(copy, data, static_cast<std::size_t>(size));
    // Attach repeats checks that have already passed, so it cannot refuse and leave the copy
    // without an owner.
    return Attach(copy, size);
}

platform::Result ByteBuffer::TakeSpan(ByteBuffer& from, std::int32_t offset, std::int32_t length) {
    if (data_) return VESK2_ERR_INVALID_DATA;
    // The length is compared with what is left after the offset, because adding the two could
    // overflow. With 100 bytes and offset 90, length 10 passes and 11 fails; offset 100 with
    // length 0 is a valid empty span.
    if (&from == this || !from.data_ || offset < 0 || length < 0 || offset > from.size_ ||
        length > from.size_ - offset)
        return VESK2_ERR_INVALID_PARAM;
    // `from` may itself be a span, so its block_ is handed on when set; the start of the
    // allocation must survive for the destructor.
    block_ = from.block_ ? from.block_ : from.data_;
    data_ = from.data_ + offset;
    size_ = length;
    position_ = 0;
    // Clearing both pointers leaves the block with one owner, so it is freed once.
    from.block_ = nullptr;
    from.data_ = nullptr;
    from.size_ = 0;
    from.position_ = 0;
    return platform::kOk;
}

platform::Result ByteBuffer::Load(const char16_t* path) {
    return LoadLimited(path, kDefaultLimit);
}

platform::Result ByteBuffer::LoadLimited(const char16_t* path, std::int32_t maximum) {
    if (data_) return VESK2_ERR_INVALID_DATA;
    vesk2::platform::FileStatus status;
    if (!vesk2::platform::GetFileStatus(path, &status)) return VESK2_ERR_INVALID_DATA;
    // A negative limit would become a huge one in the unsigned cast below. A failed status read is
    // still reported first.
    if (maximum < 0) return platform::Result::TooLarge();
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
    switch (vesk2::platform::ReadFileLimited(path, static_cast<std::uint64_t>(maximum), &bytes,
                                             &length)) {
        case vesk2::platform::ReadFileResult::Ok:
            break;
        case vesk2::platform::ReadFileResult::StatFailed:
            return VESK2_ERR_INVALID_DATA;
        case vesk2::platform::ReadFileResult::TooLarge:
            return platform::Result::TooLarge();
        case vesk2::platform::ReadFileResult::NoMemory:
            return platform::Result::Memory();
        case vesk2::platform::ReadFileResult::OpenFailed:
        case vesk2::platform::ReadFileResult::ReadFailed:
            return VESK2_ERR_FILE_OPEN;
    }
    data_ = bytes;
    // The cast relies on the read keeping the length within `maximum`, which is itself 32 bits
    // wide.
    size_ = static_cast<std::int32_t>(length);
    position_ = 0;
    return platform::kOk;
}

platform::Result ByteBuffer::Match(const void* literal, std::uint32_t length, MatchMode mode) {
    if (!data_ || !literal) return VESK2_ERR_INVALID_PARAM;
    if (length == kTerminated)
        length = static_cast<std::uint32_t>(std::strlen(static_cast<const char*>(literal)));
    std::uint32_t left = static_cast<std::uint32_t>(size_ - position_);
    platform::Result result;
    std::int32_t end;
    if (length > left) {
        result = VESK2_ERR_FILE_OPEN;  // the literal runs past the end
        // A move stops at the end of the data, not past it. With 3 bytes left and a literal of 5,
        // kMoveAlways and kMoveIfDifferent both put the position at size_.
        end = size_;
    } else {
        result = std::memcmp(data_ + position_, literal, length) == 0 ? platform::kOk
                                                                      : VESK2_ERR_INVALID_DATA;
        end = position_ + static_cast<std::int32_t>(length);
    }
    bool move = mode == kMoveAlways || (mode == kMoveIfDifferent && !result.ok()) ||
                (mode == kMoveIfEqual && result.ok());
    if (move) position_ = end;
    return result;
}

int ByteBuffer::Seek(std::int32_t offset, SeekOrigin origin) {
    if (!data_) return -1;
    std::int64_t target;
    switch (origin) {
        case kFromCurrent:
            // 64 bits, since the sum can leave the 32-bit range before the check below.
            target = static_cast<std::int64_t>(position_) + offset;
            break;
        case kFromStart:
            target = offset;
            break;
        case kFromEnd:
            // The offset counts back from the end: with 100 bytes, 10 gives position 90, and a
            // negative offset is refused.
            target = static_cast<std::int64_t>(size_) - offset;
            break;
        default:
            return -1;
    }
    if (target < 0 || target > size_) return -1;
    position_ = static_cast<std::int32_t>(target);
    return 0;
}

int ByteBuffer::GetByte(bool advance) {
    if (!data_ || position_ >= size_) return -1;
    int byte = data_[position_];
    if (advance) ++position_;
    return byte;
}

std::int32_t ByteBuffer::Read(void* destination, std::int32_t length, bool advance) {
    // The end is tested whatever the length, so a read of 0 bytes gives 0 inside the data but -1
    // at its end. ByteString::ReadAtom depends on this for empty atoms.
    if (!data_ || !destination || position_ >= size_ || length < 0) return -1;
    std::int32_t count = length < size_ - position_ ? length : size_ - position_;
    std::memcpy(destination, data_ + position_, static_cast<std::size_t>(count));
    if (advance) position_ += count;
    return count;
}

}  // namespace vesk2::sexp
