// SPDX-License-Identifier: Apache-2.0
// The account of a failure: why an export failed, in fields, recorded where
// the library chooses the code. An export that keeps an account makes it
// the calling thread's current account for its duration (AccountScope);
// the layers below note causes into the current account, if any. The
// first cause noted wins: the point nearest the failure knows the most. A
// layer above that knows better replaces it (Replace). Hashing workers have
// no current account, so they never touch one.
//
// Recording never fails its caller: a text that cannot be copied is left
// out, and the allocation that failed makes the export's result the memory
// code, for which the account keeps nothing but the cause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk2.h"

namespace vesk2::base {

struct FailureAccount {
    std::uint32_t code = 0;
    Vesk2Cause cause = VESK2_CAUSE_NONE;
    std::int32_t position = -1;
    std::string subjectKeyHash;
    std::string issuerKeyHash;
    std::int64_t certNotBefore = 0;
    std::int64_t certNotAfter = 0;
    std::int64_t checkedFrom = 0;
    std::int64_t checkedUntil = 0;
    std::string requestedTag;
    std::string grantedTag;
    std::string crlTag;
    std::u16string path;
    std::u16string storePath;
    Vesk2StoreReason storeReason = VESK2_STORE_OK;
    Vesk2EntryKind entryKind = VESK2_ENTRY_NONE;
    std::u16string entry;
    std::uint64_t changedCount = 0;
    std::uint64_t missingCount = 0;
    std::uint64_t extraCount = 0;
    std::uint64_t unreadableCount = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t sizeLimit = 0;
    std::uint32_t thresholdNeeded = 0;
    std::uint32_t thresholdMet = 0;

    // Noted by the folder check on the calling thread, for the entries whose
    // record says only "invalid": the first such entry and how it differs,
    // and how many files could not be read and folders not be listed (or
    // were not there). Not handed out as such.
    std::u16string notedEntry;
    Vesk2EntryKind notedKind = VESK2_ENTRY_NONE;
    std::uint64_t unreadableFiles = 0;
    std::uint64_t unreadableFolders = 0;
    std::uint64_t absentFolders = 0;
    // Listed files the listing found that could not be opened: recorded
    // missing, as the lists have them, and told as unreadable.
    std::uint64_t unopenedFiles = 0;
    // Listed folders marked extra for the extra entries they hold.
    std::uint64_t extraForContents = 0;
    // A text of the account could not be copied for memory: the account is
    // not whole, and the export's result is the memory code.
    bool textLost = false;

    // Back to "no failure", releasing every text.
    void Clear() noexcept;
    // The account of the code an export returns: kept as noted for a
    // failure; for the memory code only the cause; cleared for success; a
    // failure nothing was noted for has VESK2_CAUSE_OTHER.
    void Settle(std::uint32_t finalCode) noexcept;
};

// The calling thread's current account, or null.
FailureAccount* CurrentAccount() noexcept;

// The account of the exports without a manifest context, one per thread.
FailureAccount& ThreadAccount() noexcept;

// Makes `account` (cleared) the thread's current account until the scope
// ends, then restores the one before.
class AccountScope {
  public:
    explicit AccountScope(FailureAccount* account) noexcept;
    ~AccountScope();
    AccountScope(const AccountScope&) = delete;
    AccountScope& operator=(const AccountScope&) = delete;

  private:
    FailureAccount* previous_;
};

// Keeps the thread's current account from being noted into while it lives
// (the checks a diagnosis runs for itself, whose failures are its own).
class AccountPause {
  public:
    AccountPause() noexcept;
    ~AccountPause();
    AccountPause(const AccountPause&) = delete;
    AccountPause& operator=(const AccountPause&) = delete;

  private:
    FailureAccount* paused_;
};

// The current account to fill for `cause` when no cause was noted yet, or
// null (no account, or a cause already noted).
FailureAccount* Note(Vesk2Cause cause) noexcept;
// The current account with its cause replaced by `cause` and its fields
// cleared, or null without one.
FailureAccount* Replace(Vesk2Cause cause) noexcept;
// The current account when its cause is `cause`, else null.
FailureAccount* Noted(Vesk2Cause cause) noexcept;

// Copies a text into a field; a copy that cannot be made leaves the field
// empty and marks the current account's text lost (the export's result is
// then the memory code).
void SetText(std::string& field, std::string_view text) noexcept;
// Marks the current account's text lost (when there is one): a text meant
// for it could not be made for memory.
void NoteTextLost() noexcept;
// The folder check's note of an entry that is invalid for `kind`
// (unreadable, or a folder that is missing), on the current account.
void NoteEntry(Vesk2EntryKind kind, bool isDirectory, const char16_t* path) noexcept;
// The folder check's note of a listed file that is on disk and could not be
// opened (its record says "missing").
void NoteUnopenedFile(const char16_t* path) noexcept;
// The folder check's note of a listed folder whose outcome is "extra" only
// for what it holds.
void NoteExtraForContents() noexcept;
void SetText(std::u16string& field, std::u16string_view text) noexcept;

}  // namespace vesk2::base
