// SPDX-License-Identifier: Apache-2.0
// Holders that release what the library hands out.
#pragma once

#include "vesk2.h"

namespace vesk2::cli {

// What the library hands out through an out-parameter, released with
// `Release` when the holder goes.
template <class T, auto Release>
class LibraryHolder {
  public:
    LibraryHolder() = default;
    ~LibraryHolder() {
        if (held_) Release(held_);
    }
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;

    T** Out() { return &held_; }
    T* get() const { return held_; }

  private:
    T* held_ = nullptr;
};

// A manifest context.
using ManifestContext = LibraryHolder<Vesk2ManifestContext, &DeleteManifestContext>;
// A certificate record list, freed on its first record.
using CertRecords = LibraryHolder<Vesk2CertRecord, &Vesk2CertFree>;
// A revocation-list record.
using CrlRecord = LibraryHolder<Vesk2CrlRecord, &Vesk2CrlFree>;

}  // namespace vesk2::cli
