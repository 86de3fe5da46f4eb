// SPDX-License-Identifier: Apache-2.0
// The in-memory byte source from which every stored object is read: a whole
// file or a caller's bytes with a read position, and the literal matcher.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/result.h"

namespace vesk2::sexp {

// The interface of a byte source; every operation is abstract.
class ByteSource {
  public:
    // Match modes: when the position moves past the compared span.
    enum MatchMode { kMoveAlways = 0, kMoveNever = 1, kMoveIfDifferent = 2, kMoveIfEqual = 3 };
    // Seek origins.
    enum SeekOrigin { kFromCurrent = 0, kFromStart = 1, kFromEnd = 2 };

    virtual ~ByteSource() = default;
    virtual vesk2::platform::Result Attach(std::uint8_t* data, std::int32_t size) = 0;
    virtual vesk2::platform::Result Load(const char16_t* path) = 0;
    virtual vesk2::platform::Result LoadLimited(const char16_t* path, std::int32_t maximum) = 0;
    virtual vesk2::platform::Result Match(const void* literal, std::uint32_t length,
                                          MatchMode mode) = 0;
    virtual int Seek(std::int32_t offset, SeekOrigin origin) = 0;
    virtual int GetByte(bool advance) = 0;
    virtual std::int32_t Read(void* destination, std::int32_t length, bool advance) = 0;
};

class ByteBuffer final : public ByteSource {
  public:
    // Default size cap of stored objects; manifests use kManifestLimit.
    static constexpr std::int32_t kDefaultLimit = 0x100000;
    static constexpr std::int32_t kManifestLimit = 0x2000000;
    // Length value of Match meaning "the literal is NUL-terminated".
    static constexpr std::uint32_t kTerminated = 0xFFFFFFFFu;

    ByteBuffer() = default;
    ~ByteBuffer() override;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // A new buffer holding the whole file at position 0, in *out (null on a
    // failure). The first form caps the size at kDefaultLimit. The results
    // are those of LoadLimited, and the memory result when the buffer cannot
    // be made.
    static vesk2::platform::Result CreateFromFile(const char16_t* path,
                                                  std::unique_ptr<ByteBuffer>* out);
    static vesk2::platform::Result CreateFromFile(const char16_t* path, std::int32_t maximum,
                                                  std::unique_ptr<ByteBuffer>* out);

    // Takes ownership of `data`, which must come from vesk2::platform::MemAlloc.
    // VESK2_ERR_INVALID_DATA when the buffer already holds data (the bytes
    // stay the caller's).
    vesk2::platform::Result Attach(std::uint8_t* data, std::int32_t size) override;
    // Copies the bytes into a new block and attaches it; VESK2_ERR_MEM_ALLOC
    // for memory.
    vesk2::platform::Result AttachCopy(const void* data, std::int32_t size);
    // Takes over the block of `from` and holds its `length` bytes from
    // `offset` on, at position 0, so that part of a loaded file becomes a
    // buffer of its own without a copy; `from` is left without data.
    // VESK2_ERR_INVALID_DATA when this buffer already holds data,
    // VESK2_ERR_INVALID_PARAM when the span is not within `from`.
    vesk2::platform::Result TakeSpan(ByteBuffer& from, std::int32_t offset, std::int32_t length);
    // Reads the whole file (LoadLimited with kDefaultLimit).
    vesk2::platform::Result Load(const char16_t* path) override;
    // Reads the whole file of at most `maximum` bytes: Result::TooLarge()
    // above it, the memory result when its bytes cannot be held,
    // VESK2_ERR_INVALID_DATA when the buffer holds data already or the
    // file's status cannot be read, VESK2_ERR_FILE_OPEN when it cannot be
    // opened or read whole.
    vesk2::platform::Result LoadLimited(const char16_t* path, std::int32_t maximum) override;
    // 0 equal, VESK2_ERR_INVALID_DATA different, VESK2_ERR_FILE_OPEN the
    // literal runs past the end, VESK2_ERR_INVALID_PARAM no data or no
    // literal. `mode` says whether the position moves (MatchMode).
    vesk2::platform::Result Match(const void* literal, std::uint32_t length,
                                  MatchMode mode) override;
    // 0, or -1 when the new position would leave 0..size or there is no data.
    int Seek(std::int32_t offset, SeekOrigin origin) override;
    // The byte at the position (0..255), or -1 at the end or without data.
    int GetByte(bool advance) override;
    // Copies min(length, size - position) bytes; -1 without data, without a
    // destination, or when the position is at the end.
    std::int32_t Read(void* destination, std::int32_t length, bool advance) override;

    std::int32_t Size() const { return size_; }
    std::int32_t Position() const { return position_; }
    const std::uint8_t* Data() const { return data_; }
    bool HasData() const { return data_ != nullptr; }
    std::int32_t Remaining() const { return size_ - position_; }
    // Moves the position `count` bytes on; the caller has made sure that
    // they lie before the end.
    void Skip(std::int32_t count) { position_ += count; }

  protected:
    std::int32_t size_ = 0;
    std::int32_t position_ = 0;
    std::uint8_t* data_ = nullptr;
    // The allocated block when data_ points into it (TakeSpan); else null.
    std::uint8_t* block_ = nullptr;
};

}  // namespace vesk2::sexp
