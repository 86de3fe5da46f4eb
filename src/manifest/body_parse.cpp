// SPDX-License-Identifier: Apache-2.0
// Reading a manifest body into its tree, and handing each folder the ignored
// names that belong to it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/path_routines.h"
#include "manifest/body_object.h"
#include "sexp/byte_buffer.h"
#include "sexp/byte_string.h"

using vesk2::sexp::ByteBuffer;

namespace vesk2::manifest {
using base::DuplicateText;
using base::FileNamePart;
using base::PathJoin;
using base::WideText;
using sexp::ByteString;

namespace {

platform::Result MatchText(ByteBuffer* body, const char* literal, ByteBuffer::MatchMode mode) {
    return body->Match(literal, std::uint32_t(std::strlen(literal)), mode);
}

// The atoms an entry is read into. Each kind of atom has its own, so that
// its storage fits the next entry's (an atom reallocates when a read's
// length strays far from its capacity).
struct EntryAtoms {
    explicit EntryAtoms(Vesk2Context* context) : name(context), second(context), digest(context) {}
    ByteString name, second, digest;
};

// Reads the name atom and the second atom (read, not interpreted) of an
// entry.
platform::Result ReadNameAndSecond(ByteBuffer* body, EntryAtoms& atoms, NamePool& pool,
                                   const char16_t** name) {
    platform::Result r = atoms.name.ReadAtom(body);
    if (!r.ok()) return r;
    r = DecodeEntryName(atoms.name, pool, name);
    if (!r.ok()) return r;
    return atoms.second.ReadAtom(body);
}

// The size a file entry's second atom declares: a decimal numeral of one
// digit or more. A value beyond what any file can hold is kept as one
// past the largest size, which no file has. False for anything else.
bool DeclaredSize(const ByteString& atom, std::uint64_t* size) {
    constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX);
    const std::uint8_t* bytes = atom.Data();
    const std::uint32_t length = atom.Length();
    if (length == 0) return false;
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return false;
        const unsigned digit = bytes[i] - '0';
        value = value > (kLargest - digit) / 10 ? kLargest + 1 : value * 10 + digit;
    }
    *size = value;
    return true;
}

template <class T>
void SortByName(std::vector<T>& items) {
    auto less = [](const auto& a, const auto& b) { return NameLess(EntryName(a), EntryName(b)); };
    // Producers write entries sorted; checking that costs one comparison per
    // entry instead of a merge sort's many.
    if (std::is_sorted(items.begin(), items.end(), less)) return;
    std::stable_sort(items.begin(), items.end(), less);
}

// A folder's own name: the last part of its path (the path itself at the
// top of a body read without a folder path).
const char16_t* FolderEntryName(const std::unique_ptr<BodyDirectory>& folder) {
    const char16_t* last = FileNamePart(folder->name.get());
    return last ? last : folder->name.get();
}

// Whether a folder of the body lists one name twice, unit for unit: as two
// files, two folders, or a file and a folder. No folder on disk holds two
// entries of one name, and the walk could only pair one of them with it,
// reporting the same path in two lists. Names that differ in letter case
// only are distinct entries (a folder made on a system that tells them
// apart may hold both). Both arrays are sorted, so exact copies stand next
// to each other.
bool ListsANameTwice(const BodyDirectory& directory) {
    const auto& files = directory.files.items;
    const auto& folders = directory.subfolders.items;
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (SameUnits(files[i - 1].name, files[i].name)) return true;
    }
    for (std::size_t i = 1; i < folders.size(); ++i) {
        if (SameUnits(FolderEntryName(folders[i - 1]), FolderEntryName(folders[i]))) return true;
    }
    if (files.empty()) return false;
    for (const auto& folder : folders) {
        const char16_t* name = FolderEntryName(folder);
        auto at = std::lower_bound(
            files.begin(), files.end(), name,
            [](const BodyFile& file, const char16_t* key) { return NameLess(file.name, key); });
        if (at != files.end() && SameUnits(at->name, name)) return true;
    }
    return false;
}

}  // namespace

platform::Result DecodeEntryName(const ByteString& atom, NamePool& pool, const char16_t** name) {
    const std::uint8_t* bytes = atom.Data();
    const std::uint32_t length = atom.Length();
    if (length == 0 || (length == 1 && bytes[0] == '.') ||
        (length == 2 && bytes[0] == '.' && bytes[1] == '.'))
        return VESK2_ERR_PARSE_FILE;
    // One pass without early exit, which the compiler vectorizes: names are
    // long and almost never bad.
    unsigned char bad = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        unsigned char b = bytes[i];
        bad |= static_cast<unsigned char>((b == '/') | (b == '\\') | (b == 0));
    }
    if (bad) return VESK2_ERR_PARSE_FILE;
    *name = pool.AddUtf8(bytes, length);
    return *name ? platform::kOk : platform::Result::Memory();
}

platform::Result BodyDirectory::ParseBody(ByteBuffer* body, const IgnoreArray* ignore,
                                          bool declaresSizes) {
    platform::Result r = MatchText(body, "(4:body(12:random-token", ByteBuffer::kMoveAlways);
    if (!r.ok()) return r;
    ByteString token(context);
    r = token.ReadAtom(body);
    if (!r.ok()) return r;
    if (token.Length() != 4) return VESK2_ERR_RANDOM_TOKEN;
    r = MatchText(body, ")", ByteBuffer::kMoveAlways);
    if (!r.ok()) return r;
    hasSubfolders = 0;
    return Parse(body, ignore, 0, names, declaresSizes);
}

platform::Result BodyDirectory::Parse(ByteBuffer* body, const IgnoreArray* ignore, int depth,
                                      NamePool& pool, bool declaresSizes) {
    EntryAtoms atoms(context);
    for (;;) {
        int next = body->GetByte(false);
        if (next == ')' || next < 0) break;
        const char16_t* entryName = nullptr;
        if (MatchText(body, "(3:dir", ByteBuffer::kMoveIfEqual).ok()) {
            hasSubfolders = 1;
            if (depth + 1 >= kMaxBodyDepth) return VESK2_ERR_INVALID_S_EXPRESSION;
            platform::Result r = ReadNameAndSecond(body, atoms, pool, &entryName);
            if (!r.ok()) return r;
            // Names pass to their objects only once these exist, so that a
            // failed allocation frees them exactly once.
            WideText path(PathJoin(nullptr, 0, name.get(), entryName));
            if (!path) return VESK2_ERR_MEM_ALLOC;
            auto folder = std::make_unique<BodyDirectory>(context, nullptr);
            folder->name = std::move(path);
            r = folder->Parse(body, ignore, depth + 1, pool, declaresSizes);
            if (!r.ok()) return r;
            subfolders.items.push_back(std::move(folder));
        } else if (MatchText(body, "(4:file", ByteBuffer::kMoveIfEqual).ok()) {
            platform::Result r = ReadNameAndSecond(body, atoms, pool, &entryName);
            if (!r.ok()) return r;
            std::uint64_t size = spki::kUndeclaredSize;
            if (declaresSizes && !DeclaredSize(atoms.second, &size)) return VESK2_ERR_PARSE_FILE;
            r = atoms.digest.ReadAtom(body);
            if (!r.ok()) return r;
            // The digest is a SHA-256: anything but 32 bytes could never match.
            if (atoms.digest.Length() != kBodyDigestLength) return VESK2_ERR_UNKNOWN_HASH_ID;
            // The file keeps the digest where it lies in the body, just read.
            const std::uint8_t* digest = body->Data() + body->Position() - kBodyDigestLength;
            r = MatchText(body, ")", ByteBuffer::kMoveAlways);
            if (!r.ok()) return r;
            files.items.push_back({entryName, digest, size});
        } else {
            return VESK2_ERR_PARSE_FILE;
        }
    }
    const platform::Result r = MatchText(body, ")", ByteBuffer::kMoveAlways);
    if (!r.ok()) return r;
    SortByName(subfolders.items);
    SortByName(files.items);
    if (ListsANameTwice(*this)) return VESK2_ERR_PARSE_FILE;
    return ignore ? TakeIgnored(*ignore) : platform::kOk;
}

platform::Result BodyDirectory::TakeIgnored(const IgnoreArray& ignore) {
    const char16_t* path = name.get();
    const std::size_t length = NameLength(path);
    bool belonged = false;
    for (const WideText& entry : ignore) {
        const char16_t* rest = entry.get();
        if (length != 0) {
            bool belongs = NameLength(rest) > length + 1 && HasPrefixNoCase(rest, path, length) &&
                           IsNameSeparator(rest[length]);
            // The array is sorted, so the entries of this folder stand together.
            if (!belongs) {
                if (belonged) break;
                continue;
            }
            rest += length + 1;
        }
        belonged = true;
        // A rest with a separator names something deeper, which the
        // subfolder takes in its own call.
        if (HasSeparator(rest)) continue;
        WideText copy(DuplicateText(rest));
        if (!copy) return VESK2_ERR_MEM_ALLOC;
        ignored.items.push_back(std::move(copy));
    }
    SortNames(ignored.items);
    return platform::kOk;
}

bool BodyDirectory::IsIgnored(const char16_t* entry, bool fileNamePart) const {
    if (!entry || ignored.items.empty()) return false;
    if (fileNamePart) {
        const char16_t* last = FileNamePart(entry);
        if (last) entry = last;
    }
    auto it = std::lower_bound(ignored.items.begin(), ignored.items.end(), entry,
                               [](const WideText& item, const char16_t* key) {
                                   return CompareNames(item.get(), key) < 0;
                               });
    return it != ignored.items.end() && CompareNames(it->get(), entry) == 0;
}

}  // namespace vesk2::manifest
