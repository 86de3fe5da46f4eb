// SPDX-License-Identifier: Apache-2.0
#include "base/failure_account.h"

namespace vesk2::base {
namespace {

// Keeps one pointer per thread to the record that failures are noted into, and fills that record.
// AccountScope installs a cleared record and AccountPause installs null; both put the former
// pointer back when they end, so they nest. In between, Note, Replace and Noted hand the record to
// the caller to fill in, or null when there is nothing to write to, which callers must test for.
// Settle comes last, once the final code is known, because it judges by the cause and store reason
// noted until then.
thread_local FailureAccount* t_current = nullptr;

}  // namespace

void FailureAccount::Clear() noexcept {
    // Moving from a fresh record releases every text without allocating.
    *this = FailureAccount();
}

void FailureAccount::Settle(std::uint32_t finalCode) noexcept {
    if (finalCode == VESK2_SUCCESS) {
        Clear();
        return;
    }
    // Clear also resets textLost and the store reason, so whoever needs them must read them before
    // settling.
    if (finalCode == VESK2_ERR_MEM_ALLOC) {
        Clear();
        cause = VESK2_CAUSE_OUT_OF_MEMORY;
    } else if (cause == VESK2_CAUSE_NONE) {
        // A store part passed over explains a failure nothing else does.
        cause = storeReason != VESK2_STORE_OK ? VESK2_CAUSE_STORE_REFUSED : VESK2_CAUSE_OTHER;
    }
    // Stored last because Clear would reset it to 0; the success path needs no store, as Clear
    // already leaves 0 there.
    code = finalCode;
}

FailureAccount* CurrentAccount() noexcept {
    return t_current;
}

// The record is built on a thread's first call and lives as long as the thread. Calling this does
// not make it current; that takes an AccountScope on its address.
FailureAccount& ThreadAccount() noexcept {
    thread_local FailureAccount account;
    return account;
}

// The former pointer is saved before t_current changes. A null account is allowed and means
// nothing is noted while the scope lives. Opening a scope on the record that is already current
// erases what was noted in it.
AccountScope::AccountScope(FailureAccount* account) noexcept : previous_(t_current) {
    if (account) account->Clear();
    t_current = account;
}

// Restoring is right only when scopes and pauses end in the reverse order of their start and on
// the thread that started them, as local variables do: with A current, a scope on B gives A back.
AccountScope::~AccountScope() {
    t_current = previous_;
}

// Only the pointer is set aside; the paused record keeps its contents, and noting into it goes on
// once the pause ends.
AccountPause::AccountPause() noexcept : paused_(t_current) {
    t_current = nullptr;
}

AccountPause::~AccountPause() {
    t_current = paused_;
}

// The cause doubles as the "already taken" mark: after Note(X) has returned the record, a Note(Y)
// from a layer above gets null and leaves X's fields alone.
FailureAccount* Note(Vesk2Cause cause) noexcept {
    FailureAccount* account = t_current;
    if (!account || account->cause != VESK2_CAUSE_NONE) return nullptr;
    account->cause = cause;
    return account;
}

FailureAccount* Replace(Vesk2Cause cause) noexcept {
    FailureAccount* account = t_current;
    if (!account) return nullptr;
    // This drops every field, including the folder check's counts and the store reason, so a
    // caller that wants to carry any of them over must copy them first.
    account->Clear();
    account->cause = cause;
    return account;
}

// This lets a later step add fields to a cause that is already recorded, where Note would return
// null.
FailureAccount* Noted(Vesk2Cause cause) noexcept {
    FailureAccount* account = t_current;
    return account && account->cause == cause ? account : nullptr;
}

void NoteTextLost() noexcept {
    if (t_current) t_current->textLost = true;
}

// The function is noexcept, so an allocation failure must be caught here; letting it out would end
// the process.
void SetText(std::string& field, std::string_view text) noexcept {
    try {
        field.assign(text);
    } catch (...) {
        // A failed assign leaves the old text in place, which would then stand beside fields of
        // another failure.
        field.clear();
        NoteTextLost();
    }
}

void SetText(std::u16string& field, std::u16string_view text) noexcept {
    try {
        field.assign(text);
    } catch (...) {
        field.clear();
        NoteTextLost();
    }
}

void NoteEntry(Vesk2EntryKind kind, bool isDirectory, const char16_t* path) noexcept {
    FailureAccount* account = t_current;
    if (!account) return;
    // A missing entry is counted as a folder whatever isDirectory says; only the other kinds are
    // split by it.
    if (kind == VESK2_ENTRY_MISSING)
        ++account->absentFolders;
    else if (isDirectory)
        ++account->unreadableFolders;
    else
        ++account->unreadableFiles;
    // Counting comes before this test, so every entry is counted but only the first with a path is
    // kept: unreadable files a, b and c give a count of 3 and the entry a. A null path does not
    // take the slot.
    if (account->notedKind != VESK2_ENTRY_NONE || !path) return;
    // The kind is set before the copy, so the slot stays taken even if the text is lost.
    account->notedKind = kind;
    SetText(account->notedEntry, path);
}

void NoteUnopenedFile(const char16_t* path) noexcept {
    FailureAccount* account = t_current;
    if (!account) return;
    ++account->unopenedFiles;
    // The slot is shared with NoteEntry, so whichever notes a path first keeps it. The kind
    // becomes unreadable, yet the file is counted only in unopenedFiles, not in unreadableFiles.
    if (account->notedKind != VESK2_ENTRY_NONE || !path) return;
    account->notedKind = VESK2_ENTRY_UNREADABLE;
    SetText(account->notedEntry, path);
}

void NoteExtraForContents() noexcept {
    if (t_current) ++t_current->extraForContents;
}

}  // namespace vesk2::base
