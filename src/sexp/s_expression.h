// SPDX-License-Identifier: Apache-2.0
// SExpression: a list of expressions, the base of every signed object.
#pragma once

#include <cstdint>

#include "sexp/expression.h"
#include "sexp/store_location.h"

namespace vesk2::sexp {

class ByteString;

// One child of a list: a doubly linked node holding one counted reference
// to its element.
struct ChildNode {
    ChildNode* next;
    ChildNode* previous;
    DExpression* element;
};

class SExpression : public DExpression {
  public:
    explicit SExpression(Vesk2Context* context) : DExpression(context) {}
    // Frees the file path and releases every element.
    ~SExpression() override;

    // The writers walk the tree with an explicit stack, so no depth
    // overflows the call stack; derived lists do not override them.
    vesk2::platform::Result HashInto(HashHandle hash, bool omitHints) const final;
    std::uint32_t CanonicalLength() const final;
    std::uint32_t TextLength() const final;
    vesk2::platform::Result WriteCanonical(std::uint8_t* buffer, std::uint32_t* position,
                                           std::uint32_t size) const final;
    vesk2::platform::Result WriteText(char* buffer, std::uint32_t* position,
                                      std::uint32_t size) const final;
    vesk2::platform::Result Display(DisplaySink sink, void* sinkContext, int depth) const final;
    vesk2::platform::Result WriteToFile(vesk2::platform::File& file) const final;
    bool IsList() const final { return true; }

    // A new MemAlloc buffer holding exactly the canonical encoding (no
    // terminator); *buffer must be null on entry (else
    // VESK2_ERR_INVALID_PARAM); VESK2_ERR_MEM_ALLOC for memory.
    vesk2::platform::Result ToCanonical(std::uint8_t** buffer, std::uint32_t* length) const;
    // The store folder and file extension of the kind, which the stored
    // kinds override; both "" for a plain list.
    virtual const char16_t* StoreFolder() const;
    virtual const char16_t* StoreExtension() const;
    // False; a hash answers true.
    virtual bool IsHash() const;

    // Hands the caller's reference to the list. VESK2_ERR_PARAM_NULL for
    // null; VESK2_ERR_MEM_ALLOC when the node cannot be made (the reference
    // then stays with the caller).
    vesk2::platform::Result Append(DExpression* element);
    // Appends an atom (hint 0) holding the text's bytes.
    // VESK2_ERR_INVALID_PARAM for null or "".
    vesk2::platform::Result AppendText(const char* text);
    // Unlinks the element (by identity) and hands the list's reference back.
    // VESK2_ERR_PARAM_NULL for null; VESK2_ERR_NOT_IN_LIST when it is not an
    // element of this list.
    vesk2::platform::Result Remove(DExpression* element);
    // Releases every element; the list is empty afterwards.
    void Clear();

    // New lists (count 1) on *out, which is null on failure
    // (VESK2_ERR_MEM_ALLOC for memory).
    // CreateNamedWith moves the element's reference into the list (also on
    // failure, when it is released); a null element adds nothing.
    static vesk2::platform::Result CreateNamed(SExpression** out, const char* name,
                                               Vesk2Context* context);
    static vesk2::platform::Result CreateNamedWith(SExpression** out, const char* name,
                                                   DExpression* element, Vesk2Context* context);
    // The list (version 1).
    static vesk2::platform::Result CreateVersion(SExpression** out, Vesk2Context* context);

    // The printable text form, or with a name the text of the elements after
    // that name: (tag (a b)) with "tag" gives "(a b)". A new MemAlloc text
    // (free with vesk2::platform::MemFree), or null when it does not apply.
    char* GetTagText(const char* name) const;
    // GetTagText that tells the two nulls apart: the memory result when the
    // text cannot be made for memory, else ok with `*out` the text or null.
    vesk2::platform::Result TagText(const char* name, char** out) const;
    // TextLength that says why there is none: the memory result when the
    // walk's stack cannot grow (`*length` is then UINT32_MAX).
    vesk2::platform::Result MeasureText(std::uint32_t* length) const;

    void SetStoreLocation(std::uint32_t location) { location_ = location; }
    void SetStoreLocation(vesk2::sexp::StoreLocation location) {
        location_ = static_cast<std::uint32_t>(location);
    }
    std::uint32_t StoreLocation() const { return location_; }
    // The path of the list's store file, or null before one is set. The
    // stores make the path from the location and save the list there.
    const char16_t* StoreFile() const { return filePath_; }
    // Takes over `path` (a block of the library's allocator) as the store
    // file, freeing the path held before.
    void AdoptStoreFile(char16_t* path);

    // Walking.
    ChildNode* FirstNode() const { return first_; }
    ChildNode* LastNode() const { return last_; }
    bool IsEmpty() const { return first_ == nullptr; }
    DExpression* First() const { return first_ ? first_->element : nullptr; }
    // The first element when it is an atom, else null.
    ByteString* NameAtom() const;
    // True when the first element is an atom equal to `name`.
    bool HasName(const char* name) const;
    // The first element that is a list named `name`, or null.
    SExpression* FindList(const char* name) const;
    std::uint32_t Count() const;

  protected:
    ChildNode* first_ = nullptr;
    ChildNode* last_ = nullptr;
    char16_t* filePath_ = nullptr;
    std::uint32_t location_ = kLocationHome;
};

}  // namespace vesk2::sexp
