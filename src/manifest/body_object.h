// SPDX-License-Identifier: Apache-2.0
// The body of a manifest as a tree: files with their SHA-256 digests and
// folders with their contents. A tree lives for one verification or
// comparison; a folder owns everything below it.
//
// Body form, canonical and without white space:
//   "(4:body(12:random-token" 4-byte atom ")" entry... ")"
//   file entry: "(4:file" name second-atom digest ")"
//   folder entry: "(3:dir" name second-atom entry... ")"
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text_routines.h"
#include "manifest/body_names.h"
#include "manifest/name_pool.h"
#include "platform/result.h"
#include "spki/file_digest.h"
#include "vesk2.h"

namespace vesk2::sexp {
class ByteBuffer;
class ByteString;
}  // namespace vesk2::sexp

namespace vesk2::manifest {

// Outcomes of an entry.
enum BodyStatus : std::uint32_t {
    kStatusValid = 1,
    kStatusInvalid = 2,
    kStatusMissing = 4,
    kStatusExtra = 8,
};

constexpr std::uint32_t kBodyDigestLength = 32;
// The deepest folder nesting a body may describe, as deep as the readers'
// list nesting.
constexpr int kMaxBodyDepth = 1024;

class BodyObject {
  public:
    // Takes over `name` (a block of the library's allocator; may be null).
    BodyObject(Vesk2Context* context, char16_t* name, std::uint32_t isDirectory,
               std::uint32_t status = 0)
        : context(context), name(name), status(status), isDirectory(isDirectory) {}
    virtual ~BodyObject() = default;
    BodyObject(const BodyObject&) = delete;
    BodyObject& operator=(const BodyObject&) = delete;
    // Result records move within their array.
    BodyObject(BodyObject&&) noexcept = default;
    BodyObject& operator=(BodyObject&&) noexcept = default;

    // Not owned; its crypto handle is used for file digests.
    Vesk2Context* context;
    // A file's name; a folder's path; a result record's path.
    base::WideText name;
    // Result records of a folder check only: the path as the manifest spells
    // it, when `name` (the path on disk) spells it otherwise; else null.
    base::WideText listedName;
    // 0 in tree nodes; the outcome (BodyStatus) in result records.
    std::uint32_t status;
    std::uint32_t isDirectory;
};

// A listed file: what a check needs of it and no more, since a body may
// list hundreds of thousands. Both point into memory the tree's reader
// keeps: the name into the root's name pool, the digest into the body
// buffer, which must outlive the tree.
struct BodyFile {
    const char16_t* name;
    // kBodyDigestLength bytes.
    const std::uint8_t* digest;
    // The size in bytes the manifest declares (its second atom, in a
    // manifest of version 1 1), or spki::kUndeclaredSize.
    std::uint64_t size;
};

// A sorted array (NameLess order of the names) with the cursor of a walk.
template <class T>
struct SortedArray {
    std::vector<T> items;
    std::size_t cursor = 0;
};

class BodyDirectory final : public BodyObject {
  public:
    BodyDirectory(Vesk2Context* context, char16_t* path) : BodyObject(context, path, 1) {}

    // Reads a whole body into this root, whose name is already set: the
    // opening, the 4-byte token (VESK2_ERR_RANDOM_TOKEN otherwise) and the
    // entries. `ignore` (may be null) gives the ignored entries to distribute
    // over the tree. With `declaresSizes` (a manifest of version 1 1) the
    // second atom of every file entry is its size as a decimal numeral, and
    // an entry whose second atom is not one gives VESK2_ERR_PARSE_FILE;
    // without it the atom is read and never interpreted. The tree points
    // into `body`, which must outlive it.
    vesk2::platform::Result ParseBody(vesk2::sexp::ByteBuffer* body, const IgnoreArray* ignore,
                                      bool declaresSizes);
    // Reads entries up to and including this folder's ")"; `depth` counts
    // the folders above this one; the files' names go to `pool`.
    vesk2::platform::Result Parse(vesk2::sexp::ByteBuffer* body, const IgnoreArray* ignore,
                                  int depth, NamePool& pool, bool declaresSizes);

    // Whether `name` (with `fileNamePart`, its last component) is one of this
    // folder's ignored names.
    bool IsIgnored(const char16_t* name, bool fileNamePart) const;

    // The root's: the names of every file of the tree. Declared first, so
    // that it goes last.
    NamePool names;
    // Files are held in the array itself (one block per folder rather than
    // one per file); folders, which own trees of their own, by pointer.
    SortedArray<BodyFile> files;
    SortedArray<std::unique_ptr<BodyDirectory>> subfolders;
    SortedArray<base::WideText> ignored;
    // Set when at least one folder entry stands directly inside this one.
    std::uint8_t hasSubfolders = 0;
    // Verification only: where the folder's entries are read on disk, which
    // may differ from the name in letter case.
    base::WideText diskPath;

  private:
    // 0, or VESK2_ERR_MEM_ALLOC when a name cannot be copied.
    vesk2::platform::Result TakeIgnored(const IgnoreArray& ignore);
};

// The name of an array element: a file's name, a folder's path.
inline const char16_t* EntryName(const BodyFile& file) {
    return file.name;
}
template <class T>
const char16_t* EntryName(const std::unique_ptr<T>& folder) {
    return folder->name.get();
}

// A file or folder name of the body: UTF-8 bytes decoded to a UTF-16 text
// in `pool`. VESK2_ERR_PARSE_FILE for a name that is empty, "." or "..", or
// holds '/', '\' or a NUL byte (any of them could point outside the folder);
// the memory result for memory.
vesk2::platform::Result DecodeEntryName(const sexp::ByteString& atom, NamePool& pool,
                                        const char16_t** name);

}  // namespace vesk2::manifest
