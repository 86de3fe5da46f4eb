// SPDX-License-Identifier: Apache-2.0
// A DirList listing closed when its holder goes out of scope, also when an
// exception (out of memory) leaves the loop that reads it.
#pragma once

#include "base/dir_list.h"

namespace vesk2::base {

class ScopedListing {
  public:
    ScopedListing() = default;
    ~ScopedListing() { DirListClose(&listing_); }
    ScopedListing(const ScopedListing&) = delete;
    ScopedListing& operator=(const ScopedListing&) = delete;

    // DirListOpen into this holder, which must not hold a listing yet.
    std::int32_t Open(const char16_t* folder, const char16_t* pattern) {
        return DirListOpen(&listing_, folder, pattern);
    }
    // The same for a folder path of any length.
    std::int32_t OpenAnyLength(const char16_t* folder, const char16_t* pattern) {
        return DirListOpenAnyLength(&listing_, folder, pattern);
    }
    // The next entry, or null at the end and when nothing was opened.
    const char16_t* Next(bool fullPath) {
        return listing_ ? DirListNext(listing_, fullPath) : nullptr;
    }
    // Whether the entry Next gave last is a folder.
    bool IsDirectory() const { return DirListIsDirectory(listing_); }
    // Whether Next ended early because memory ran out.
    bool RanOutOfMemory() const { return DirListRanOutOfMemory(listing_); }

  private:
    DirList listing_ = nullptr;
};

}  // namespace vesk2::base
