// SPDX-License-Identifier: Apache-2.0
// DExpression: the abstract, reference-counted base of every parsed
// S-expression (atoms and lists, and the signed objects built on lists).
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "vesk2.h"

namespace vesk2::platform {
class File;
}

namespace vesk2::sexp {

// An open hash of the crypto module (tessl_HashAlloc's handle).
using HashHandle = void*;

// Receives the display form piece by piece; a non-zero result stops the
// display and is returned by it.
using DisplaySink = vesk2::platform::Result (*)(const char* bytes, std::uint32_t length,
                                                void* sinkContext);

// Crypto-module hash algorithm identifiers.
enum HashAlgorithm : std::uint32_t { kHashSha1 = 0, kHashSha256 = 2, kHashRmd160 = 3 };

// Display-hint codes of atoms.
enum DisplayHint : std::uint32_t { kHintNone = 0, kHintBin = 1, kHintUtf8 = 2, kHintNum = 3 };

class DExpression {
  public:
    // Reference count 1, held by the maker. The context is not owned.
    explicit DExpression(Vesk2Context* context) : context_(context) {}
    DExpression(const DExpression&) = delete;
    DExpression& operator=(const DExpression&) = delete;

    // The operations every expression provides; atoms and lists answer each
    // in their own way.
    virtual ~DExpression();
    // Feeds the file encoding (omitHints false) or the canonical encoding.
    virtual vesk2::platform::Result HashInto(HashHandle hash, bool omitHints) const = 0;
    // Size of the hint-free canonical encoding.
    virtual std::uint32_t CanonicalLength() const = 0;
    // Room that always suffices for the printable text form with its NUL.
    virtual std::uint32_t TextLength() const = 0;
    // Writes the canonical encoding at *position and moves it;
    // VESK2_ERR_BUFFER_OVERFLOW when it would end beyond `size`.
    virtual vesk2::platform::Result WriteCanonical(std::uint8_t* buffer, std::uint32_t* position,
                                                   std::uint32_t size) const = 0;
    // Writes the printable text form and a NUL, leaving *position on the NUL.
    virtual vesk2::platform::Result WriteText(char* buffer, std::uint32_t* position,
                                              std::uint32_t size) const = 0;
    // Hands the display form to the sink; depth 0 for the top-level list.
    virtual vesk2::platform::Result Display(DisplaySink sink, void* sinkContext,
                                            int depth) const = 0;
    // Writes the file encoding; VESK2_ERR_WRITE_FILE for a failed write.
    virtual vesk2::platform::Result WriteToFile(vesk2::platform::File& file) const = 0;
    virtual bool IsList() const = 0;

    void AddRef() { ++refCount_; }
    // Drops one reference; the object is destroyed when the count falls
    // below 1. Destroying a tree never recurses, however deep it is.
    void Release();
    std::int32_t RefCount() const { return refCount_; }

    Vesk2Context* Context() const { return context_; }
    // The crypto handle passed to every crypto-module call for this object.
    std::uint64_t CryptoHandle() const { return context_ ? context_->cryptoHandle : 0; }

    // Hashes the file encoding (or, with omitHints, the canonical encoding)
    // with the given algorithm. On success *digest is a new MemAlloc block
    // of *length bytes that the caller frees with vesk2::platform::MemFree; on failure
    // it is null and the crypto module's code (TESSL_ERR_NO_MEMORY when the
    // module runs out of memory) is returned, or VESK2_ERR_MEM_ALLOC when the
    // digest's block cannot be had.
    vesk2::platform::Result Digest(std::uint32_t algorithm, bool omitHints, std::uint8_t** digest,
                                   std::uint32_t* length) const;
    // Equal SHA-256 digests of the hint-free encodings; false for null or
    // when a digest fails. Raises std::bad_alloc when a digest cannot be
    // made for lack of memory, so that the entry running the comparison
    // gives the memory result and not an answer.
    bool Equals(const DExpression* other) const;

  private:
    std::int32_t refCount_ = 1;
    Vesk2Context* context_ = nullptr;
    // Links objects waiting for destruction while a release is in progress.
    DExpression* nextDoomed_ = nullptr;
};

}  // namespace vesk2::sexp
