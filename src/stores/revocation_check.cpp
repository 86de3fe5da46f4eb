// SPDX-License-Identifier: Apache-2.0
// The revocation run over a manifest's certificates: the manifest's lists
// and the stored ones decide each certificate's status, the manifest's lists
// refresh the store, and revoked or uncheckable certificates are removed.
#include "stores/revocation_check.h"

#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "base/failure_account.h"
#include "logging/log.h"
#include "platform/memory.h"
#include "platform/result.h"
#include "sexp/byte_buffer.h"
#include "sexp/ref.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/hash.h"
#include "spki/read_util.h"
#include "stores/chain_diagnosis.h"
#include "stores/crl_sequence.h"

namespace vesk2::stores {
using sexp::ChildNode;
using sexp::DExpression;
using sexp::kHashSha256;
using sexp::kLocationGlobal;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;
using spki::AppendShared;
using spki::Cert;
using spki::CRITICALLY_REVOKED;
using spki::MatchText;
using spki::NON_CRITICALLY_REVOKED;
using spki::REVOCATION_UNCHECKED;

using vesk2::sexp::ByteBuffer;

namespace {

constexpr const char16_t* kVerifyRevocations = u"VerifyRevocations";
constexpr const char16_t* kCheckRevocations = u"CheckRevocations";

// Whether a manifest's list was valid when the manifest was signed. A list
// whose certificate lacks either bound is not.
bool ValidAtSigning(const CrlSequence* sequence, const TimeStamp* timeOfSigning) {
    // A null signing time counts as 0 and is refused along with negative values, so no list passes
    // without a usable signing time.
    const std::int64_t signedAt = timeOfSigning ? timeOfSigning->ToTime() : 0;
    if (signedAt <= 0) return false;
    const Cert* cert = sequence->Certificate();
    if (!cert->NotBefore() || !cert->NotAfter()) return false;
    const std::int64_t notBefore = cert->NotBefore()->ToTime();
    const std::int64_t notAfter = cert->NotAfter()->ToTime();
    if (notBefore < 0 || notAfter < 0) return false;
    // Both bounds are inclusive: a manifest signed in the very second of either one still passes.
    return signedAt >= notBefore && signedAt <= notAfter;
}

// A manifest's list that was not valid at the time of signing.
void NoteListNotValid(const CrlSequence* sequence, const TimeStamp* timeOfSigning) {
    base::FailureAccount* a = base::Note(VESK2_CAUSE_CRL_NOT_VALID);
    if (!a) return;
    const Cert* cert = sequence->Certificate();
    if (cert) {
        a->certNotBefore = cert->NotBefore() ? cert->NotBefore()->ToTime() : 0;
        a->certNotAfter = cert->NotAfter() ? cert->NotAfter()->ToTime() : 0;
        if (const SExpression* tag = cert->Tag()) {
            char* text = tag->GetTagText("tag");
            if (text) base::SetText(a->crlTag, text);
            vesk2::platform::MemFree(text);
        }
    }
    a->checkedFrom = a->checkedUntil = timeOfSigning ? timeOfSigning->ToTime() : 0;
}

// The log line of a certificate the check removes from the chain (its
// format takes the function's name), or null.
const vesk2::log::CheckedFormat<const char16_t*>* RemovalText(std::uint32_t status) {
    using Format = vesk2::log::CheckedFormat<const char16_t*>;
    static constexpr Format kNonCritical(u"%s: Cert is NON_CRITICALLY_REVOKED");
    static constexpr Format kCritical(u"%s: Cert is CRITICALLY_REVOKED");
    static constexpr Format kUnchecked(
        u"%s: Crl was not found at all, no way to check revocation.");
    switch (status) {
        case NON_CRITICALLY_REVOKED:
            return &kNonCritical;
        case CRITICALLY_REVOKED:
            return &kCritical;
        case REVOCATION_UNCHECKED:
            return &kUnchecked;
        default:
            return nullptr;
    }
}

// A sequence's identity: the SHA-256 of its file encoding. Sequences with
// one identity are the same list, certificate and signature, so one of them
// stands for all: a manifest that repeats a list does not repeat the work.
platform::Result IdentityOf(const DExpression* sequence, std::string* identity) {
    std::uint8_t* digest = nullptr;
    std::uint32_t length = 0;
    platform::Result result = sequence->Digest(kHashSha256, false, &digest, &length);
    if (!result.ok()) return result;
    struct Freed {
        std::uint8_t* block;
        ~Freed() { vesk2::platform::MemFree(block); }
    } freed{digest};
    identity->assign(reinterpret_cast<const char*>(digest), length);
    return platform::kOk;
}

platform::Result RunChecks(SExpression* certificates, SExpression* crls, TimeStamp* start,
                           TimeStamp* end, SExpression* acl, std::string* statistics) {
    kv_orn_log_write(LogLevel::Debug, u"%s: Check CRLs.", kCheckRevocations);
    Ref<SExpression> lists;
    std::string stored;
    platform::Result result =
        CrlSequence::ImportStore(lists.Out(), acl, certificates->Context(), &stored);
    if (!result.ok()) return result;

    std::string text;
    if (!stored.empty()) text = "\"CRL_present\": {" + stored + " }, ";

    kv_orn_log_write(LogLevel::Debug,
                     u"%s: Add the crls from the manifest to the ones from the store.",
                     kCheckRevocations);
    std::set<std::string> present;
    std::string identity;
    for (ChildNode* node = lists->FirstNode(); node; node = node->next) {
        if (!(result = IdentityOf(node->element, &identity)).ok()) return result;
        present.insert(identity);
    }
    // The identity of each manifest list, in order; a list that is already
    // at hand (stored, or earlier in the manifest) is not added again.
    std::vector<std::string> offered;
    for (ChildNode* node = crls ? crls->FirstNode() : nullptr; node; node = node->next) {
        if (!(result = IdentityOf(node->element, &identity)).ok()) return result;
        offered.push_back(identity);
        if (!present.insert(identity).second) continue;
        if (!(result = AppendShared(lists.Get(), node->element)).ok()) return result;
    }

    InstallRevocationFinder();
    ChildNode* first = certificates->FirstNode();
    for (ChildNode* node = first ? first->next : nullptr; node; node = node->next) {
        if (auto* cert = dynamic_cast<Cert*>(node->element)) {
            cert->CheckRevocation(nullptr, acl, lists.Get(), start, end);
        }
    }

    kv_orn_log_write(LogLevel::Debug,
                     u"%s: Take the crls and check if they are better then the ones we already "
                     u"have.",
                     kCheckRevocations);
    text += "\"CRL_updated\": ";
    // A list the manifest repeats is offered once; its copies report the
    // first one's outcome.
    std::map<std::string, bool> outcomes;
    std::size_t index = 0;
    for (ChildNode* node = crls ? crls->FirstNode() : nullptr; node; node = node->next) {
        auto* sequence = dynamic_cast<CrlSequence*>(node->element);
        auto earlier = outcomes.find(offered[index]);
        const bool passed = earlier != outcomes.end() ? earlier->second
                                                      : sequence && sequence->UpdateStore(acl).ok();
        outcomes.emplace(offered[index++], passed);
        if (passed) {
            kv_orn_log_write(LogLevel::Debug, u"%s: Updating crl store has passed ok.",
                             kCheckRevocations);
            text += '1';
        } else {
            kv_orn_log_write(LogLevel::Debug, u"%s: Updating crl store has failed.",
                             kCheckRevocations);
            text += '0';
        }
    }
    if (statistics) *statistics = text;
    return platform::kOk;
}

}  // namespace

platform::Result CheckRevocations(SExpression* certificates, SExpression* crls, TimeStamp* start,
                                  TimeStamp* end, SExpression* acl, std::string* statistics) {
    if (!certificates) return VESK2_ERR_INVALID_PARAM;
    const platform::Result result = vesk2::platform::CatchExhaustion(
        [&] { return RunChecks(certificates, crls, start, end, acl, statistics); });
    // A failed check, memory included, leaves no statistics.
    if (!result.ok() && statistics) statistics->clear();
    return result;
}

platform::Result VerifyRevocations(SExpression* certificates, ByteBuffer* reader, TimeStamp* start,
                                   TimeStamp* end, const TimeStamp* timeOfSigning, SExpression* acl,
                                   std::string* statistics) {
    if (!certificates || !reader) return VESK2_ERR_INVALID_PARAM;
    Ref<SExpression> crls(new (std::nothrow) SExpression(certificates->Context()));
    if (!crls) return VESK2_ERR_MEM_ALLOC;

    MatchText(reader, "(3:crl");
    while (reader->GetByte(false) == '(') {
        Ref<CrlSequence> sequence(new (std::nothrow) CrlSequence(certificates->Context()));
        if (!sequence) return VESK2_ERR_MEM_ALLOC;
        sequence->SetStoreLocation(kLocationGlobal);
        platform::Result result = sequence->ParseSequence(reader);
        if (!result.ok()) return result;
        if (!ValidAtSigning(sequence.Get(), timeOfSigning)) {
            NoteListNotValid(sequence.Get(), timeOfSigning);
            std::fputs("Revocation check did not pass: CRL in manifest is not valid.\n", stderr);
            kv_orn_log_write(LogLevel::Debug,
                             u"%s: Revocation check failed: VESK2_ERR_CRL_NOT_FOUND. CRL in "
                             u"manifest is not valid",
                             kVerifyRevocations);
            return VESK2_ERR_CRL_NOT_FOUND;
        }
        if (!(result = crls->Append(sequence.Get())).ok()) return result;
        sequence.Detach();
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Revocation check did pass: CRL in manifest is valid.\n",
                         kVerifyRevocations);
    }
    MatchText(reader, ")");

    platform::Result result =
        CheckRevocations(certificates, crls.Get(), start, end, acl, statistics);
    if (!result.ok()) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Revocation check did not pass.",
                         kVerifyRevocations);
        return result;
    }
    kv_orn_log_write(LogLevel::Debug, u"%s: Revocation check passed.", kVerifyRevocations);
    ChildNode* node = certificates->FirstNode();
    node = node ? node->next : nullptr;
    // Positions as in the manifest: 0 the object certificate.
    std::int32_t position = 0;
    for (; node; ++position) {
        ChildNode* next = node->next;
        auto* cert = dynamic_cast<Cert*>(node->element);
        if (const auto* text = cert ? RemovalText(cert->Status()) : nullptr) {
            kv_orn_log_write(LogLevel::Debug, *text, kVerifyRevocations);
            // The chain no longer reaches the root without it: this is why.
            NoteRevocation({cert, position}, cert->Status());
            if (certificates->Remove(cert).ok()) cert->Release();
        }
        node = next;
    }
    return platform::kOk;
}

}  // namespace vesk2::stores
