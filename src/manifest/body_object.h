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
#include "vesk2.h"

namespace KVsysutil {
class KvBufferInt;
}

namespace KvVesk2 {

class ByteString;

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
    WideText name;
    // 0 in tree nodes; the outcome (BodyStatus) in result records.
    std::uint32_t status;
    std::uint32_t isDirectory;
};

class BodyFile final : public BodyObject {
  public:
    BodyFile(Vesk2Context* context, char16_t* name) : BodyObject(context, name, 0) {}

    std::uint32_t digestLength = 0;
    std::uint8_t digest[kBodyDigestLength] = {};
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
    // opening, the 4-byte token (33 otherwise) and the entries. `ignore`
    // (may be null) gives the ignored entries to distribute over the tree.
    std::uint32_t ParseBody(KVsysutil::KvBufferInt* body, const IgnoreArray* ignore);
    // Reads entries up to and including this folder's ")"; `depth` counts
    // the folders above this one.
    std::uint32_t Parse(KVsysutil::KvBufferInt* body, const IgnoreArray* ignore, int depth);

    // Whether `name` (with `fileNamePart`, its last component) is one of this
    // folder's ignored names.
    bool IsIgnored(const char16_t* name, bool fileNamePart) const;

    // Files are held in the array itself (one block per folder rather than
    // one per file); folders, which own trees of their own, by pointer.
    SortedArray<BodyFile> files;
    SortedArray<std::unique_ptr<BodyDirectory>> subfolders;
    SortedArray<WideText> ignored;
    // Set when at least one folder entry stands directly inside this one.
    std::uint8_t hasSubfolders = 0;
    // Verification only: where the folder's entries are read on disk, which
    // may differ from the name in letter case.
    WideText diskPath;

  private:
    void TakeIgnored(const IgnoreArray& ignore);
};

// The entry an array element stands for, held in place or by pointer.
inline const BodyObject& EntryOf(const BodyObject& entry) {
    return entry;
}
template <class T>
const BodyObject& EntryOf(const std::unique_ptr<T>& entry) {
    return *entry;
}

// A file or folder name of the body: UTF-8 bytes decoded to a new UTF-16
// text. 9 for a name that is empty, "." or "..", or holds '/', '\' or a NUL
// byte (any of them could point outside the folder); 3 for memory.
std::uint32_t DecodeEntryName(const ByteString& atom, WideText* name);

}  // namespace KvVesk2
