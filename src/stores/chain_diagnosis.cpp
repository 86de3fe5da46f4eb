// SPDX-License-Identifier: Apache-2.0
#include "stores/chain_diagnosis.h"

#include <new>

#include "base/failure_account.h"
#include "base/text_routines.h"
#include "platform/memory.h"
#include "sexp/byte_string.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/hash.h"
#include "spki/threshold_subject.h"
#include "stores/reduction.h"
#include "stores/store_directories.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::FailureAccount;
using sexp::ChildNode;
using sexp::DExpression;
using sexp::Ref;
using sexp::SExpression;
using spki::Cert;

namespace {

std::int64_t Seconds(const sexp::TimeStamp* stamp) {
    return stamp ? stamp->ToTime() : 0;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    base::NarrowText text(base::HexText(bytes, count));
    return text ? std::string(text.get()) : std::string();
}

// The cause of a certificate outside the time checked, or NONE.
Vesk2Cause TimeCause(const Cert* cert, std::int64_t from, std::int64_t to) {
    if (from == 0 && to == 0) return VESK2_CAUSE_NONE;
    const std::int64_t notBefore = Seconds(cert->NotBefore());
    const std::int64_t notAfter = Seconds(cert->NotAfter());
    if (from == to) {
        if (notAfter && from > notAfter) return VESK2_CAUSE_CERT_EXPIRED;
        if (notBefore && from < notBefore) return VESK2_CAUSE_CERT_NOT_YET_VALID;
        return VESK2_CAUSE_NONE;
    }
    const bool ended = notAfter && from && from > notAfter;
    const bool later = notBefore && to && to < notBefore;
    return ended || later ? VESK2_CAUSE_CERT_OUTSIDE_PERIOD : VESK2_CAUSE_NONE;
}

// The element after the name of the list `name` of an entry, or null.
const DExpression* NamedValue(const SExpression* list, const char* name) {
    const SExpression* found = list ? list->FindList(name) : nullptr;
    ChildNode* first = found ? found->FirstNode() : nullptr;
    return first && first->next ? first->next->element : nullptr;
}

// Whether an ACL entry has `principal` for subject and lets it delegate
// (an entry that does not cannot be the root of a chain).
bool Trusts(const SExpression* acl, const DExpression* principal) {
    for (ChildNode* node = acl ? acl->FirstNode() : nullptr; node; node = node->next) {
        if (!node->element->IsList()) continue;
        const auto* entry = static_cast<const SExpression*>(node->element);
        const DExpression* subject = NamedValue(entry, "subject");
        if (subject && subject->Equals(principal) && entry->FindList("propagate")) return true;
    }
    return false;
}

// A k-of-n subject of the chain that fewer than k of its keys act for: the
// link, k and how many of its keys issue a certificate of the chain.
bool ShortThreshold(const std::vector<ChainLink>& chain, const ChainLink** at,
                    std::uint32_t* needed, std::uint32_t* met) {
    for (const ChainLink& link : chain) {
        const auto* subject = link.cert->GetSubject();
        if (!subject || !subject->IsThreshold()) continue;
        const auto* threshold = static_cast<const spki::ThresholdSubject*>(subject);
        // (k-of-n k n key...): the keys follow the name and the two counts.
        std::uint32_t count = 0, index = 0;
        for (ChildNode* node = threshold->FirstNode(); node; node = node->next, ++index) {
            if (index < 3) continue;
            // Only certificates below it act for its keys.
            for (const ChainLink& other : chain) {
                if (other.position >= link.position) continue;
                if (other.cert->Issuer() && other.cert->Issuer()->Equals(node->element)) {
                    ++count;
                    break;
                }
            }
        }
        if (count < threshold->K()) {
            *at = &link;
            *needed = threshold->K();
            *met = count;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string PrincipalHash(const DExpression* principal, Vesk2Context* context) {
    if (!principal) return {};
    try {
        if (principal->IsList() && static_cast<const SExpression*>(principal)->IsHash()) {
            const auto* hash = static_cast<const spki::Hash*>(principal);
            const char* name = spki::HashAlgorithmName(std::uint32_t(hash->AlgorithmId()));
            if (!name || !hash->Value()) return {};
            return std::string(name) + ":" + Hex(hash->Value()->Data(), hash->Value()->Length());
        }
        Ref<spki::Hash> digest(new (std::nothrow) spki::Hash(context));
        if (!digest) throw std::bad_alloc();
        platform::Result code = digest->Begin(sexp::kHashSha256);
        if (code.ok()) code = principal->HashInto(digest->Handle(), false);
        if (code.ok()) code = digest->Finish();
        if (code.IsMemory()) throw std::bad_alloc();
        if (!code.ok() || !digest->Value()) return {};
        return "sha256:" + Hex(digest->Value()->Data(), digest->Value()->Length());
    } catch (...) {
        base::NoteTextLost();
        return {};
    }
}

void NoteCertificate(const ChainLink& link) {
    FailureAccount* a = base::CurrentAccount();
    if (!a || !link.cert) return;
    a->position = link.position;
    Vesk2Context* context = link.cert->Context();
    base::SetText(a->subjectKeyHash, PrincipalHash(link.cert->GetSubject(), context));
    base::SetText(a->issuerKeyHash, PrincipalHash(link.cert->Issuer(), context));
    a->certNotBefore = Seconds(link.cert->NotBefore());
    a->certNotAfter = Seconds(link.cert->NotAfter());
}

std::string ExpressionText(const DExpression* expression) {
    if (!expression) return {};
    try {
        // No text of an expression in memory comes near 4 GiB: a length
        // that could not be counted ran out of memory.
        const std::uint32_t room = expression->TextLength();
        if (room == UINT32_MAX) throw std::bad_alloc();
        std::string text(std::size_t{room} + 1, '\0');
        std::uint32_t position = 0;
        const platform::Result written = expression->WriteText(text.data(), &position, room + 1);
        if (written.IsMemory()) throw std::bad_alloc();
        if (!written.ok()) return {};
        text.resize(position);
        return text;
    } catch (...) {
        base::NoteTextLost();
        return {};
    }
}

void NoteRevocation(const ChainLink& link, std::uint32_t status) {
    const Vesk2Cause cause =
        status == spki::REVOCATION_UNCHECKED ? VESK2_CAUSE_CRL_MISSING : VESK2_CAUSE_CERT_REVOKED;
    FailureAccount* a = base::Note(cause);
    if (!a) return;
    NoteCertificate(link);
    // The field (revocation-... LIST-TAG) names the list that decides.
    if (const SExpression* field = link.cert->RevocationField()) {
        ChildNode* first = field->FirstNode();
        if (first && first->next) base::SetText(a->crlTag, ExpressionText(first->next->element));
    }
}

std::u16string AclFolderText() {
    try {
        base::WideText folder(CalcDir(u"acl", sexp::StoreLocation::Global));
        if (!folder) throw std::bad_alloc();
        return std::u16string(folder.get());
    } catch (...) {
        base::NoteTextLost();
        return {};
    }
}

void ExplainRefusal(const ChainQuestion& q, const std::vector<ChainLink>& chain) {
    FailureAccount* a = base::CurrentAccount();
    if (!a || chain.empty()) return;
    const ChainLink* first = &chain.front();
    for (const ChainLink& link : chain) {
        if (link.position == 1) first = &link;
    }
    // The reduction found the grant narrower than the tag: the chain holds.
    if (a->cause == VESK2_CAUSE_TAG_NOT_GRANTED) {
        NoteCertificate(*first);
        return;
    }
    if (a->cause != VESK2_CAUSE_NONE) return;

    for (const ChainLink& link : chain) {
        const Vesk2Cause cause = TimeCause(link.cert, q.from, q.to);
        if (cause == VESK2_CAUSE_NONE) continue;
        a->cause = cause;
        NoteCertificate(link);
        a->checkedFrom = q.from;
        a->checkedUntil = q.to;
        return;
    }

    const ChainLink* shortLink = nullptr;
    std::uint32_t needed = 0, met = 0;
    if (ShortThreshold(chain, &shortLink, &needed, &met)) {
        a->cause = VESK2_CAUSE_THRESHOLD_NOT_MET;
        NoteCertificate(*shortLink);
        a->thresholdNeeded = needed;
        a->thresholdMet = met;
        return;
    }

    // The chain from the first certificate up, as long as each certificate
    // certifies the issuer of the one before.
    std::size_t top = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain[i].position < 1) continue;
        if (chain[i].position == 1) {
            top = i;
            continue;
        }
        const Cert* below = chain[top].cert;
        if (!chain[i].cert->GetSubject() || !below->Issuer() ||
            !chain[i].cert->GetSubject()->Equals(below->Issuer()))
            break;
        // Above the first certificate each one must let its subject
        // delegate, or the authority stops there.
        if (!chain[i].cert->Propagate()) {
            a->cause = VESK2_CAUSE_BROKEN_DELEGATION;
            NoteCertificate(chain[i]);
            return;
        }
        top = i;
    }
    const Cert* root = chain[top].cert;
    if (!Trusts(q.acl, root->Issuer())) {
        a->cause = VESK2_CAUSE_UNTRUSTED_ROOT;
        NoteCertificate(chain[top]);
        base::SetText(a->storePath, AclFolderText());
        if (const SExpression* tag = root->Tag()) {
            base::NarrowText text(tag->GetTagText("tag"));
            if (text) base::SetText(a->grantedTag, text.get());
        }
        return;
    }

    // The chain holds up to a trusted root: what it grants is narrower.
    std::string granted;
    if (GrantedTag(q.context, q.acl, q.certificates, q.key, q.validity, &granted).ok()) {
        a->cause = VESK2_CAUSE_TAG_NOT_GRANTED;
        NoteCertificate(*first);
        base::SetText(a->grantedTag, granted);
        if (const auto* tag =
                q.tag && q.tag->IsList() ? static_cast<const SExpression*>(q.tag) : nullptr) {
            base::NarrowText text(tag->GetTagText("tag"));
            if (text) base::SetText(a->requestedTag, text.get());
        }
    }
}

}  // namespace vesk2::stores
