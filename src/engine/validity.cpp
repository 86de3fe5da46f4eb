// SPDX-License-Identifier: Apache-2.0
#include "engine/validity.h"

#include "engine/bytes.h"
#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"

namespace vesk2::engine {
namespace {

// The date a (not-before D) or (not-after D) list holds, or null.
SpkiString* DateOf(const SpkiNode* head) {
    // The string is borrowed from the node; callers that store it go through Assign, which retains
    // it.
    const SpkiNode* d = head ? head->next : nullptr;
    return d && d->kind == kAtom ? d->string : nullptr;
}

std::int32_t ReadField(SpkiContext* context, SpkiTuple* tuple, const SpkiNode* head, int depth) {
    if (!head || depth > kMaxEngineNesting) return SPKI_OK;
    switch (KeywordOf(head)) {
        case kKwNotBefore:
            // A date already in the tuple marks a repeat, so the window must be unset before the
            // credential's first validity field is read. The check also spans separate fields and
            // nested "valid" lists.
            if (tuple->notBefore) return SPKI_ERR_NOT_BEFORE_TWICE;
            Assign(context, &tuple->notBefore, DateOf(head));
            return SPKI_OK;
        case kKwNotAfter:
            if (tuple->notAfter) return SPKI_ERR_NOT_AFTER_TWICE;
            Assign(context, &tuple->notAfter, DateOf(head));
            return SPKI_OK;
        case kKwValid:
            for (const SpkiNode* e = head->next; e; e = e->next) {
                // Bare atoms are skipped here, while Narrow treats them as a moment in time.
                if (e->kind != kList) continue;
                std::int32_t rc = ReadField(context, tuple, InnerHead(e), depth + 1);
                if (rc) return rc;
            }
            return SPKI_OK;
        default:
            return SPKI_OK;
    }
}

void Narrow(SpkiContext* context, SpkiTuple* tuple, const SpkiNode* head, int depth) {
    if (!head || depth > kMaxEngineNesting) return;
    switch (KeywordOf(head)) {
        case kKwNotBefore:
            // Later may return the date the tuple already holds. Assign retains before it
            // releases, so that record survives being stored over itself.
            Assign(context, &tuple->notBefore, Later(tuple->notBefore, DateOf(head)));
            break;
        case kKwNotAfter:
            Assign(context, &tuple->notAfter, Earlier(tuple->notAfter, DateOf(head)));
            break;
        case kKwValid:
            for (const SpkiNode* e = head->next; e; e = e->next) {
                if (e->kind == kAtom) {
                    // A bare date D narrows both ends to that moment. A window of 2020 to 2022
                    // with D = 2021 becomes 2021 to 2021; with D = 2023 it becomes 2023 to 2022,
                    // which is empty.
                    Assign(context, &tuple->notBefore, Later(tuple->notBefore, e->string));
                    Assign(context, &tuple->notAfter, Earlier(tuple->notAfter, e->string));
                } else if (e->kind == kList) {
                    Narrow(context, tuple, InnerHead(e), depth + 1);
                }
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Returns one of its arguments without retaining it. An absent date means no bound, so the other
// one wins.
SpkiString* Later(SpkiString* a, SpkiString* b) {
    if (!a) return b;
    if (!b) return a;
    return CompareStrings(a, b) == kBytesGreater ? a : b;
}

SpkiString* Earlier(SpkiString* a, SpkiString* b) {
    if (!a) return b;
    if (!b) return a;
    return CompareStrings(a, b) == kBytesLess ? a : b;
}

bool IsEmptyWindow(const SpkiString* notBefore, const SpkiString* notAfter) {
    // Equal ends still leave one valid moment, and a window open on either side is never empty.
    return notBefore && notAfter && CompareStrings(notBefore, notAfter) == kBytesGreater;
}

std::int32_t ReadValidityField(SpkiContext* context, SpkiTuple* tuple, const SpkiNode* field) {
    if (!context || !tuple || !field) return SPKI_ERR_NULL_PARAM;
    // Accepts either the list node or the head inside it.
    return ReadField(context, tuple, field->kind == kList ? InnerHead(field) : field, 0);
}

std::int32_t NarrowValidity(SpkiContext* context, SpkiTuple* tuple, const SpkiNode* validity) {
    if (!context || !tuple || !validity) return SPKI_ERR_NULL_PARAM;
    Narrow(context, tuple, validity->kind == kList ? InnerHead(validity) : validity, 0);
    // Emptiness is tested once, after the whole expression has been applied; the tuple keeps the
    // narrowed dates even when the error is returned.
    return IsEmptyWindow(tuple->notBefore, tuple->notAfter) ? SPKI_ERR_DATE_INTERSECTION : SPKI_OK;
}

}  // namespace vesk2::engine
