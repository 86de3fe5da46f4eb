// SPDX-License-Identifier: Apache-2.0
// The search of revocation lists for one certificate or one subject key.
#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "sexp/byte_string.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/crl.h"
#include "spki/hash.h"
#include "stores/crl_sequence.h"
#include "stores/revocation_check.h"

namespace vesk2::stores {
using sexp::ByteString;
using sexp::ChildNode;
using sexp::CompareDates;
using sexp::DExpression;
using sexp::kHashRmd160;
using sexp::kHashSha1;
using sexp::kHashSha256;
using sexp::SExpression;
using sexp::TimeStamp;
using spki::Cert;
using spki::RevocationMode;
using spki::SetRevocationFinder;

namespace {

// The subject's digests, computed once per algorithm on first need.
class DigestCache {
  public:
    explicit DigestCache(const DExpression* subject) : subject_(subject) {}
    ~DigestCache() {
        for (Slot& slot : slots_) vesk2::platform::MemFree(slot.bytes);
    }
    DigestCache(const DigestCache&) = delete;
    DigestCache& operator=(const DigestCache&) = delete;

    // 0 and the digest of `algorithm` (0, 2 or 3), or the digest's failure.
    platform::Result Get(std::uint32_t algorithm, const std::uint8_t** bytes,
                         std::uint32_t* length) {
        Slot& slot = slots_[algorithm == kHashSha1 ? 0 : algorithm == kHashSha256 ? 1 : 2];
        if (!slot.bytes) {
            platform::Result result = subject_->Digest(algorithm, false, &slot.bytes, &slot.length);
            if (!result.ok()) return result;
        }
        *bytes = slot.bytes;
        *length = slot.length;
        return platform::kOk;
    }

  private:
    struct Slot {
        std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
    };
    const DExpression* subject_;
    Slot slots_[3];
};

// A date atom as NUL-terminated text of at most 19 bytes, for CompareDates.
struct DateText {
    char text[TimeStamp::kTextLength + 1] = {};
    explicit DateText(const ByteString* atom) {
        std::uint32_t n =
            atom->Length() < TimeStamp::kTextLength ? atom->Length() : TimeStamp::kTextLength;
        if (n) std::memcpy(text, atom->Data(), n);
    }
};

// Looks the subject up in one list's items. 0 with *revokedAt set to the
// revocation time of the first item (in list order) naming the subject, or
// null; VESK2_ERR_MEM_ALLOC without the index; or the failure of a digest.
platform::Result FindItem(CrlSequence* sequence, bool keys, DigestCache* digests,
                          const DExpression** revokedAt) {
    *revokedAt = nullptr;
    const CrlItemIndex* index = sequence->ItemIndex(keys);
    if (!index) return VESK2_ERR_MEM_ALLOC;
    std::size_t first = SIZE_MAX;
    for (std::int32_t algorithm : {kHashSha1, kHashSha256, kHashRmd160}) {
        if (!index->Uses(algorithm)) continue;
        const std::uint8_t* digest = nullptr;
        std::uint32_t length = 0;
        platform::Result result =
            digests->Get(static_cast<std::uint32_t>(algorithm), &digest, &length);
        if (!result.ok()) return result;
        std::size_t place = 0;
        const DExpression* time = index->Find(algorithm, digest, length, &place);
        if (time && place < first) {
            first = place;
            *revokedAt = time;
        }
    }
    return platform::kOk;
}

// A revocation at `revokedAt` matters for a period starting at `start` when
// it came at or before that start. A time that is not an atom is taken as
// mattering.
bool RevokedByStart(const DExpression* revokedAt, const TimeStamp* start) {
    const auto* atom = dynamic_cast<const ByteString*>(revokedAt);
    if (!atom) return true;
    return CompareDates(DateText(atom).text, start, false, true);
}

platform::Result Finder(RevocationMode mode, SExpression* acl, SExpression* crls, SExpression* tag,
                        DExpression* subject, TimeStamp* start, TimeStamp* end) {
    return FindRevocation(mode, acl, crls, tag, subject, start, end);
}

}  // namespace

platform::Result FindRevocation(RevocationMode mode, SExpression* acl, SExpression* crls,
                                SExpression* tag, DExpression* subject, TimeStamp* start,
                                TimeStamp* end) {
    if (!subject) return VESK2_ERR_PARAM_NULL;
    const bool keyMode = mode == RevocationMode::Key;
    const platform::Result revokedCode = keyMode ? VESK2_ERR_KEY_REVOKED : VESK2_ERR_CERT_REVOKED;
    DigestCache digests(subject);
    const TimeStamp* best = nullptr;
    bool covered = false;

    for (ChildNode* node = crls ? crls->FirstNode() : nullptr; node; node = node->next) {
        auto* sequence = dynamic_cast<CrlSequence*>(node->element);
        if (!sequence || !sequence->List() || !sequence->Certificate()) continue;
        const Cert* cert = sequence->Certificate();
        if (tag && !tag->Equals(cert->Tag())) continue;

        // An unverified list neither revokes nor vouches for anything, so it
        // is proven before its items are read; the outcome is kept on the
        // sequence, so a list that fails costs one verification per run
        // however many certificates ask for it, and its items are never
        // scanned. One that could not be verified for want of memory leaves
        // the subject unchecked rather than clear.
        platform::Result result = sequence->VerifyOnce(acl);
        if (result.IsMemory()) return result;
        if (!result.ok()) continue;

        const DExpression* revokedAt = nullptr;
        result = FindItem(sequence, keyMode, &digests, &revokedAt);
        if (!result.ok()) return result;
        if (revokedAt) {
            if (keyMode || !start || !end) return revokedCode;
            if (RevokedByStart(revokedAt, start)) return revokedCode;
        }
        if (keyMode) continue;

        const TimeStamp* notBefore = cert->NotBefore();
        const TimeStamp* notAfter = cert->NotAfter();
        if (start && end && notBefore && notAfter &&
            CompareDates(DateText(notBefore).text, end, false, false) &&
            CompareDates(DateText(notAfter).text, start, true, false)) {
            covered = true;
        }
        if (notAfter && (!best || CompareDates(DateText(notAfter).text, best, true, false))) {
            best = notAfter;
        }
    }
    if (keyMode) return platform::kOk;
    if (!best) return VESK2_ERR_CRL_NOT_FOUND;
    if (!covered && start && CompareDates(DateText(best).text, start, false, false)) {
        return VESK2_ERR_NOT_AFTER;
    }
    return platform::kOk;
}

void InstallRevocationFinder() {
    SetRevocationFinder(Finder);
}

}  // namespace vesk2::stores
