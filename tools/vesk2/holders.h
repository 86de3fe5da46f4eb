// SPDX-License-Identifier: Apache-2.0
// Holders that release what the library hands out.
#pragma once

#include "vesk2.h"

namespace vesk2::cli {

// A manifest context, deleted with the holder.
class ManifestContext {
  public:
    ManifestContext() = default;
    ~ManifestContext() { DeleteManifestContext(context_); }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    Vesk2ManifestContext** Out() { return &context_; }
    Vesk2ManifestContext* get() const { return context_; }

  private:
    Vesk2ManifestContext* context_ = nullptr;
};

// A certificate record list, freed on its first record.
class CertRecords {
  public:
    CertRecords() = default;
    ~CertRecords() {
        if (first_) Vesk2CertFree(first_);
    }
    CertRecords(const CertRecords&) = delete;
    CertRecords& operator=(const CertRecords&) = delete;

    Vesk2CertRecord** Out() { return &first_; }
    Vesk2CertRecord* get() const { return first_; }

  private:
    Vesk2CertRecord* first_ = nullptr;
};

// A revocation-list record.
class CrlRecord {
  public:
    CrlRecord() = default;
    ~CrlRecord() { Vesk2CrlFree(record_); }
    CrlRecord(const CrlRecord&) = delete;
    CrlRecord& operator=(const CrlRecord&) = delete;

    Vesk2CrlRecord** Out() { return &record_; }
    Vesk2CrlRecord* get() const { return record_; }

  private:
    Vesk2CrlRecord* record_ = nullptr;
};

}  // namespace vesk2::cli
