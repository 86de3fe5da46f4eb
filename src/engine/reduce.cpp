// SPDX-License-Identifier: Apache-2.0
#include "engine/reduce.h"

#include <cstring>

#include "engine/credential.h"
#include "engine/errors.h"
#include "engine/keywords.h"
#include "engine/principal.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"

namespace vesk2::engine {
namespace {

constexpr const char* kEntryTemplate =
    "(5:entry(7:subject(10:public-key))(9:propagate)(3:tag)"
    "(5:valid(10:not-before2:nb)(9:not-after2:na)))";

// Drops the graph's own references; what remains tied up in cycles of
// principals and tuples goes back with the pool.
void ReleaseGraph(SpkiContext* context) {
    Release(context, context->keyPrincipal);
    context->keyPrincipal = nullptr;
    context->keyNode = nullptr;
    auto dropLinks = [context](SpkiLink*& list) {
        while (list) {
            SpkiLink* next = list->next;
            ReleaseLink(context, list);
            list = next;
        }
    };
    dropLinks(context->roots);
    for (int i = 0; i < kIndexBuckets; ++i) {
        dropLinks(context->issuerNames[i]);
        dropLinks(context->subjectNames[i]);
        while (SpkiIndexEntry* entry = context->principals[i]) {
            // The bucket moves on first, because the next field of a released entry may no longer
            // be read.
            context->principals[i] = entry->next;
            ReleaseIndexEntry(context, entry);
        }
    }
}

// The element after `previous` in the chain is cut out and released.
void CutAfter(SpkiContext* context, SpkiNode* previous) {
    SpkiNode* cut = previous->next;
    previous->next = cut->next;
    // Otherwise the release would also take a count from the following element, which now belongs
    // to `previous`.
    cut->next = nullptr;
    Release(context, cut);
}

void SetDate(SpkiContext* context, SpkiNode* dateList, SpkiString* date) {
    SpkiNode* atom = dateList->list->next;
    Assign(context, &atom->string, date);
}

// One result entry from the template, filled in for the tuple.
std::int32_t MakeEntry(SpkiContext* context, const SpkiTuple* t, SpkiNode** out) {
    SpkiNode* entry = nullptr;
    std::int32_t rc = ParseTemplate(context, kEntryTemplate, &entry);
    if (rc) return rc == SPKI_ERR_NO_MEM ? rc : SPKI_ERR_NO_MEM;
    SpkiNode* subject = entry->next;
    SpkiNode* propagate = subject->next;
    SpkiNode* tag = propagate->next;
    SpkiNode* valid = tag->next;

    // The inner list node holds the (public-key) placeholder; Assign swaps in the subject's own
    // expression, shared and not copied, and releases the placeholder.
    SpkiNode* keyHolder = subject->list->next;
    Assign(context, &keyHolder->list, t->subject->expression);

    Assign(context, &tag->list, t->tag);

    // A null date leaves its atom without a string, so that date's list must then be cut out: the
    // whole valid list if both are null, otherwise the element after not-before or the one after
    // the head of valid.
    SpkiNode* notBefore = valid->list->next;
    SpkiNode* notAfter = notBefore->next;
    SetDate(context, notBefore, t->notBefore);
    SetDate(context, notAfter, t->notAfter);
    if (!t->notBefore && !t->notAfter) {
        CutAfter(context, tag);
    } else if (!t->notAfter) {
        CutAfter(context, notBefore);
    } else if (!t->notBefore) {
        CutAfter(context, valid->list);
    }
    if (!t->propagate) CutAfter(context, subject);

    // The list node takes its own count on the head, so ours is dropped at once; if no node was
    // made, that release frees the whole entry.
    SpkiNode* node = NewListNode(context, entry);
    Release(context, entry);
    if (!node) return SPKI_ERR_NO_MEM;
    *out = node;
    return SPKI_OK;
}

std::int32_t BuildResult(SpkiContext* context, SpkiNode** result) {
    SpkiNode* acl = NewKeywordNode(context, kKwAcl);
    if (!acl) return SPKI_ERR_NO_MEM;
    SpkiNode* last = acl;
    for (SpkiLink* link = context->roots; link; link = link->next) {
        const SpkiTuple* t = link->tuple;
        if (!t->target || !t->subject) continue;
        SpkiNode* entry = nullptr;
        std::int32_t rc = MakeEntry(context, t, &entry);
        if (rc) {
            Release(context, acl);
            return rc;
        }
        // The chain takes over the entry's count of 1, so after a later failure releasing acl
        // frees the earlier entries too.
        last->next = entry;
        last = entry;
    }
    *result = acl;
    return SPKI_OK;
}

}  // namespace

std::int32_t Reduce(SpkiContext* context, SpkiNode* acl, SpkiNode* certificates, SpkiNode* key,
                    SpkiNode* requestedTag, SpkiNode* validity, SpkiNode** result) {
    if (!context) return SPKI_ERR_NULL_PARAM;
    ReleaseGraph(context);
    if (!result) return SPKI_ERR_NULL_PARAM;
    *result = nullptr;
    if (!acl) return SPKI_ERR_NO_ACL;
    context->slotWork = 0;
    context->pool.exhausted = false;

    // Every key is a principal before any hash of one is resolved.
    if (key) RegisterKeys(context, key);
    RegisterKeys(context, acl);
    if (certificates) RegisterKeys(context, certificates);

    std::int32_t rc = ProcessCredentials(context, acl, key, requestedTag, validity);
    if (!rc && certificates)
        rc = ProcessCredentials(context, certificates, key, requestedTag, validity);
    if (!rc) rc = BuildResult(context, result);
    if (!rc && context->pool.exhausted) {
        // Something was lost on the way (an intersection or a key that could
        // not be made): the result may lack a grant it should hold.
        Release(context, *result);
        *result = nullptr;
        rc = SPKI_ERR_NO_MEM;
    }
    ReleaseGraph(context);
    return rc;
}

}  // namespace vesk2::engine
