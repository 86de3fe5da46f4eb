// SPDX-License-Identifier: Apache-2.0
// The revocation-list store: loading the stored sequences that the ACL calls
// for, and replacing a stored sequence by a better one.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "base/path_routines.h"
#include "base/text_routines.h"
#include "logging/log.h"
#include "platform/lock_file.h"
#include "platform/memory.h"
#include "platform/path_separator.h"
#include "sexp/byte_string.h"
#include "sexp/time_stamp.h"
#include "sexp/tree_walk.h"
#include "spki/cert.h"
#include "spki/read_util.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "stores/file_digest_text.h"
#include "stores/store_directories.h"
#include "stores/store_file.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::FileNamePart;
using base::NarrowText;
using base::WideText;
using base::WideToUtf8;
using sexp::AtomHeader;
using sexp::ByteString;
using sexp::ChildNode;
using sexp::CompareDates;
using sexp::DExpression;
using sexp::kAtomHeaderSize;
using sexp::kLocationGlobal;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;
using sexp::WalkTree;
using spki::Cert;

namespace {

constexpr const char16_t* kImportStore = u"KvVesk2::CrlSequence::ImportStore";
constexpr const char16_t* kUpdateStore = u"KvVesk2::CrlSequence::UpdateStore";

// The instant a bound names, or -1 when the bound is absent or unreadable.
std::int64_t BoundTime(const TimeStamp* bound) {
    return bound ? bound->ToTime() : -1;
}

// The text of a bound for byte comparison, NUL-terminated whatever the
// atom's length.
struct DateText {
    char text[TimeStamp::kTextLength + 1] = {};
    explicit DateText(const TimeStamp* stamp) {
        std::uint32_t n =
            stamp->Length() < TimeStamp::kTextLength ? stamp->Length() : TimeStamp::kTextLength;
        for (std::uint32_t i = 0; i < n; ++i) text[i] = static_cast<char>(stamp->Data()[i]);
    }
};

// The size of a list's file encoding (display hints included), as Save
// writes it.
struct FileLengthVisitor {
    std::uint64_t total = 0;

    platform::Result Open(const SExpression&, int) {
        total += 2;
        return platform::kOk;
    }
    platform::Result Element(const SExpression&, bool, int) { return platform::kOk; }
    platform::Result Close(const SExpression&, int) { return platform::kOk; }
    platform::Result Atom(const DExpression& element, int) {
        const auto* atom = dynamic_cast<const ByteString*>(&element);
        if (!atom) {
            total += element.CanonicalLength();
            return platform::kOk;
        }
        char header[kAtomHeaderSize];
        total += AtomHeader(atom->Hint(), atom->Length(), true, header) + atom->Length();
        return platform::kOk;
    }
};

// Processes offering lists at the same time take turns: between reading the
// stored list and replacing it, no other process may store a list, or a
// list valid for less long could replace one stored in the meantime. The
// turn is a lock on a file of the global directory that only the store's
// owner can open, so another user can neither hold it nor make it unusable.
class StoreTurn {
  public:
    // 0 when the turn is held (or no lock can be made on this system, when the
    // update goes ahead as before: the replacement itself is atomic); the
    // memory result when the lock file reports a lack of memory;
    // VESK2_ERR_WRITE_FILE when another process keeps the turn too long. Raises
    // std::bad_alloc when its path cannot be made.
    platform::Result Take() {
        std::u16string path = GetGlobalDirectory();
        path += vesk2::platform::kPathSeparator;
        path += u".vesk2-crl-store.lock";
        int error = 0;
        if (!lock_.Open(path, &error))
            return error == ENOMEM ? platform::Result::Memory() : platform::kOk;
        switch (lock_.Wait(kWaitMs)) {
            case vesk2::platform::MutexWait::Acquired:
            case vesk2::platform::MutexWait::Abandoned:
                held_ = true;
                return platform::kOk;
            case vesk2::platform::MutexWait::Timeout:
                return VESK2_ERR_WRITE_FILE;
            case vesk2::platform::MutexWait::Failed:
                return platform::kOk;
        }
        return platform::kOk;
    }
    ~StoreTurn() {
        if (held_) lock_.Release();
    }

  private:
    static constexpr std::uint32_t kWaitMs = 10000;
    vesk2::platform::LockFile lock_;
    bool held_ = false;
};

}  // namespace

StoreDecision DecideStoreUpdate(const Cert* stored, const Cert* candidate, std::int64_t now) {
    const std::int64_t candidateStart = BoundTime(candidate->NotBefore());
    const std::int64_t storedStart = BoundTime(stored->NotBefore());
    // A missing or unreadable bound gives no ground to replace what is kept.
    if (candidateStart < 0 || candidateStart > now) return StoreDecision::KeepStored;
    if (BoundTime(stored->NotAfter()) < 0 || BoundTime(candidate->NotAfter()) < 0) {
        return StoreDecision::KeepStored;
    }
    // Only a list issued strictly later may take the stored one's place. An
    // authentic list issued earlier, or at the same time (lists dated by the
    // day: a morning list replayed after an urgent afternoon one), could lack
    // revocations the stored one makes, however long it stays valid. The
    // stored one wins the tie, so an offered copy of it leaves the file
    // alone. A stored list without a readable start counts as older.
    if (storedStart >= 0 && candidateStart <= storedStart) return StoreDecision::KeepStoredNewer;
    // "At or after" on the date texts, whose byte order is time order.
    if (CompareDates(DateText(candidate->NotAfter()).text, stored->NotAfter(), true, true)) {
        return StoreDecision::ReplaceStoredOutlasted;
    }
    return StoreDecision::KeepStored;
}

platform::Result CrlSequence::ImportStore(SExpression** list, const SExpression* acl,
                                          Vesk2Context* context, std::string* statistics) {
    if (!list || *list) return VESK2_ERR_INVALID_PARAM;
    Ref<SExpression> imported;
    if (!acl) {
        platform::Result result = AclEntry::Import(imported.Out(), context, nullptr, nullptr);
        if (!result.ok()) return result;
        acl = imported.Get();
    } else if (acl->IsEmpty()) {
        return VESK2_ERR_INVALID_PARAM;
    }

    Ref<SExpression> found(new (std::nothrow) SExpression(context));
    if (!found) return VESK2_ERR_MEM_ALLOC;

    std::string items;
    std::uint32_t loaded = 0;
    for (ChildNode* node = acl->FirstNode()->next; node; node = node->next) {
        const auto* entry = dynamic_cast<const AclEntry*>(node->element);
        if (!entry || !GrantsRevocation(entry->Tag())) continue;
        WideText name;
        const platform::Result named = CrlStoreName(entry->Tag(), &name);
        if (!named.ok()) return named;
        if (!name) continue;
        kv_orn_log_write(LogLevel::Debug, u"%s: CRL store check for (%s).", kImportStore,
                         name.get());
        Ref<CrlSequence> sequence(new (std::nothrow) CrlSequence(context));
        if (!sequence) return VESK2_ERR_MEM_ALLOC;
        sequence->SetStoreLocation(kLocationGlobal);
        platform::Result loadResult = sequence->LoadCrlFile(name.get());
        // Without memory a stored list cannot be told absent: a check
        // that went on without it could miss a revocation.
        if (loadResult == VESK2_ERR_MEM_ALLOC) return loadResult;
        if (!loadResult.ok()) {
            kv_orn_log_write(LogLevel::Debug, u"%s: CRL was not found in CRL store.", kImportStore);
            continue;
        }
        kv_orn_log_write(LogLevel::Debug, u"%s: CRL (%s) was found in CRL store.", kImportStore,
                         name.get());
        if (loaded > 0) items += ", ";
        ++loaded;
        CrlSequence* held = sequence.Get();
        platform::Result result = found->Append(held);
        if (!result.ok()) return result;
        sequence.Detach();
        std::string digest = FileDigestHex(held->StoreFile(), context);
        NarrowText fileName(WideToUtf8(FileNamePart(held->StoreFile())));
        if (!digest.empty() && fileName) {
            AppendNamedDigest(items, fileName.get(), digest);
        }
    }
    if (statistics) *statistics = items;
    kv_orn_log_write(LogLevel::Debug, u"%s: passing CRL Entries statistic : %hs\n", kImportStore,
                     items.c_str());
    *list = found.Detach();
    return platform::kOk;
}

namespace {

// The stored sequence of the name `name` against `offered`: whether the
// offered one is to be written (the store has none, or one it replaces),
// with the outcome when it is not and the log lines of the choice.
// `*storedFound` tells whether a stored sequence was read.
platform::Result CompareWithStored(const CrlSequence& offered, const char16_t* name,
                                   bool* storedFound, bool* write, StoreOutcome* outcome) {
    Ref<CrlSequence> stored(new (std::nothrow) CrlSequence(offered.Context()));
    if (!stored) return VESK2_ERR_MEM_ALLOC;
    stored->SetStoreLocation(kLocationGlobal);
    *storedFound = stored->LoadCrlFile(name).ok();
    *write = true;
    if (!*storedFound) {
        std::fputs("Crl was not found in global store.\n", stderr);
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Crl (%s) was not found in CRL store or it was corrupted.",
                         kUpdateStore, name);
        return platform::kOk;
    }
    kv_orn_log_write(LogLevel::Debug, u"%s: Crl (%s) was found in CRL store.", kUpdateStore, name);
    const Cert* storedCert = stored->Certificate();
    // Tags of the same text share a file name; a list for another tag
    // (another authority's) is never replaced, or its revocations would be
    // lost.
    if (!offered.Certificate()->Tag()->Equals(storedCert->Tag())) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Stored Crl (%s) is for another tag, it is kept.",
                         kUpdateStore, name);
        *write = false;
        outcome->kind = VESK2_CRL_KEPT_OTHER_TAG;
        return platform::kOk;
    }
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const StoreDecision decision = DecideStoreUpdate(storedCert, offered.Certificate(), now);
    if (decision != StoreDecision::ReplaceStoredOutlasted) {
        outcome->storedNotBefore = storedCert->NotBefore() ? storedCert->NotBefore()->ToTime() : 0;
        outcome->storedNotAfter = storedCert->NotAfter() ? storedCert->NotAfter()->ToTime() : 0;
    }
    switch (decision) {
        case StoreDecision::ReplaceStoredOutlasted:
            kv_orn_log_write(LogLevel::Debug,
                             u"%s: New CRL is valid at least as long as old CRL -> overwrite it.",
                             kUpdateStore);
            break;
        case StoreDecision::KeepStoredNewer:
            kv_orn_log_write(LogLevel::Debug,
                             u"%s: Crl %s in the CRL store is newer than the offered one "
                             u"-> keep it.",
                             kUpdateStore, name);
            *write = false;
            outcome->kind = VESK2_CRL_KEPT_NEWER;
            break;
        case StoreDecision::KeepStored:
            *write = false;
            outcome->kind = VESK2_CRL_KEPT_LONGER;
            break;
    }
    return platform::kOk;
}

// VESK2_ERR_WRITE_FILE when the sequence's file would be larger than the
// store reads back.
platform::Result CheckStoredSize(CrlSequence& offered, const char16_t* name) {
    FileLengthVisitor length;
    const platform::Result walked = WalkTree(offered, 0, length);
    if (!walked.ok()) return walked;
    if (length.total <= static_cast<std::uint64_t>(CrlSequence::kMaxFileSize)) return platform::kOk;
    kv_orn_log_write(LogLevel::Debug,
                     u"%s: Crl %s has %llu bytes, more than the store reads (%d): it is not "
                     u"stored.",
                     kUpdateStore, name, static_cast<unsigned long long>(length.total),
                     static_cast<int>(CrlSequence::kMaxFileSize));
    return VESK2_ERR_WRITE_FILE;
}

// Verifies the sequence before it is stored. A refusal is the result, or
// 0 with `*refused` set where the stored one found stays in use.
platform::Result VerifyForStore(CrlSequence& offered, const SExpression* acl, bool storedFound,
                                platform::Result* refused) {
    if (offered.IsVerified()) return platform::kOk;
    const platform::Result result = offered.VerifyOnce(acl);
    // A list that could not be verified for memory is not refused.
    if (result.IsMemory()) return result;
    if (result.ok()) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Verification passed through -> overwrite it.",
                         kUpdateStore);
        return platform::kOk;
    }
    *refused = result;
    kv_orn_log_write(LogLevel::Debug,
                     u"%s: Verification did not pass through, do not overwrite it.", kUpdateStore);
    if (!storedFound) return result;
    kv_orn_log_write(LogLevel::Debug, u"%s: The one which was found in store will be tried.",
                     kUpdateStore);
    return platform::kOk;
}

platform::Result WriteToStore(CrlSequence& offered, const char16_t* name, bool storedFound) {
    offered.SetStoreLocation(kLocationGlobal);
    if (storedFound)
        kv_orn_log_write(LogLevel::Debug, u"%s: Crl was found in CRL store, overwrite it.",
                         kUpdateStore);
    else
        kv_orn_log_write(LogLevel::Debug, u"%s: Crl was not found in store, we will put it there.",
                         kUpdateStore);
    const platform::Result result = SaveToStore(offered, name);
    if (result.ok())
        kv_orn_log_write(LogLevel::Debug, u"%s: Crl %s was written on disc.", kUpdateStore, name);
    else
        kv_orn_log_write(LogLevel::Debug, u"%s: Crl %s was not written on disc, openfile failed.",
                         kUpdateStore, name);
    return result;
}

}  // namespace

platform::Result CrlSequence::UpdateStore(const SExpression* acl, StoreOutcome* outcome) {
    StoreOutcome ignored;
    if (!outcome) outcome = &ignored;
    *outcome = StoreOutcome{};
    if (!cert_) return outcome->code = VESK2_ERR_INVALID_PARAM;
    WideText name;
    const platform::Result named = CrlStoreName(cert_->Tag(), &name);
    if (!named.ok()) return outcome->code = named;
    if (!name) {
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Crl tag gives no store file name, it is not stored.", kUpdateStore);
        return outcome->code = VESK2_ERR_INVALID_PARAM;
    }

    StoreTurn turn;
    const platform::Result taken = turn.Take();
    if (!taken.ok()) {
        kv_orn_log_write(LogLevel::Debug, u"%s: The CRL store is busy, the list is not stored.",
                         kUpdateStore);
        return outcome->code = taken;
    }

    bool storedFound = false, write = true;
    platform::Result r = CompareWithStored(*this, name.get(), &storedFound, &write, outcome);
    if (!r.ok()) return outcome->code = r;
    kv_orn_log_write(LogLevel::Debug, u"%s: Check the signature.", kUpdateStore);
    if (!write) return platform::kOk;
    if (!(r = CheckStoredSize(*this, name.get())).ok()) return outcome->code = r;
    platform::Result refused;
    r = VerifyForStore(*this, acl, storedFound, &refused);
    if (!refused.ok()) {
        outcome->kind = VESK2_CRL_UNTRUSTED;
        outcome->code = refused;
        return r;
    }
    if (!(r = WriteToStore(*this, name.get(), storedFound)).ok()) return outcome->code = r;
    outcome->kind = VESK2_CRL_WRITTEN;
    return platform::kOk;
}

}  // namespace vesk2::stores
