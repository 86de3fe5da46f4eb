// SPDX-License-Identifier: Apache-2.0
#include "engine/names.h"

#include <cstring>

#include "engine/errors.h"
#include "engine/principal.h"
#include "engine/refcount.h"
#include "engine/validity.h"

namespace vesk2::engine {

// Joins name definitions with name uses, whichever comes first. Each new tuple is filed in its own
// index under a 32-byte key and gets a frame on the context's stack. NameStep later runs that
// frame against the opposite index, and ResolveName turns each matching pair into a new tuple,
// which goes back in through AddTuple. Duplicates return SPKI_OK without a second link or frame.
std::int32_t AddNameDefinition(SpkiContext* context, SpkiTuple* d) {
    std::uint8_t key[32];
    std::int32_t rc = NameKey(context, d->issuer, d->issuerName, key);
    if (rc) return rc;
    SpkiLink** bucket = &context->issuerNames[key[0]];
    for (SpkiLink* link = *bucket; link; link = link->next) {
        if (std::memcmp(link->digest, key, 32) == 0 && link->tuple->subject == d->subject) {
            return SPKI_OK;
        }
    }
    if (!PushLink(context, bucket, d, key)) return SPKI_ERR_NO_MEM;
    SpkiFrame* frame = PushFrame(context, kFrameNameDefinition, d);
    if (!frame) return SPKI_ERR_NO_MEM;
    // NameStep searches by this copy, so the key need not be hashed again.
    std::memcpy(frame->key, key, 32);
    return SPKI_OK;
}

// The key covers the subject and its first name; further names wait in the tuple until ResolveName
// moves them up.
std::int32_t AddNameUse(SpkiContext* context, SpkiTuple* u) {
    std::uint8_t key[32];
    std::int32_t rc = NameKey(context, u->subject, u->subjectName, key);
    if (rc) return rc;
    SpkiLink** bucket = &context->subjectNames[key[0]];
    for (SpkiLink* link = *bucket; link; link = link->next) {
        if (std::memcmp(link->digest, key, 32) == 0 && TupleEqual(link->tuple, u)) return SPKI_OK;
    }
    if (!PushLink(context, bucket, u, key)) return SPKI_ERR_NO_MEM;
    SpkiFrame* frame = PushFrame(context, kFrameNameUse, u);
    if (!frame) return SPKI_ERR_NO_MEM;
    std::memcpy(frame->key, key, 32);
    return SPKI_OK;
}

// If the use names K's "a" then "b" and the definition says K's "a" is K2, the result has subject
// K2 and name "b".
std::int32_t ResolveName(SpkiContext* context, SpkiTuple* d, SpkiTuple* u) {
    SpkiTuple* resolved = CopyTuple(context, u);
    if (!resolved) return SPKI_ERR_NO_MEM;
    Assign(context, &resolved->subject, d->subject);
    if (d->target) resolved->target = true;
    // The result holds only while both tuples do, hence the later start and the earlier end.
    Assign(context, &resolved->notBefore, Later(d->notBefore, u->notBefore));
    Assign(context, &resolved->notAfter, Earlier(d->notAfter, u->notAfter));
    std::int32_t rc = SPKI_OK;
    SpkiNode* further = u->furtherNames;
    if (further) {
        if (further->kind != kAtom || !further->string) {
            rc = SPKI_ERR_NAME_SYNTAX;
        } else {
            Assign(context, &resolved->subjectName, further->string);
            Assign(context, &resolved->furtherNames, further->next);
        }
    } else {
        // The last name is used up, so the subject is now a plain principal.
        Assign(context, &resolved->subjectName, static_cast<SpkiString*>(nullptr));
        Assign(context, &resolved->furtherNames, static_cast<SpkiNode*>(nullptr));
    }
    if (!rc) rc = AddTuple(context, resolved, nullptr, true);
    // Errors in the name list reach this line too, so the copy's reference is dropped on both
    // paths.
    Release(context, resolved);
    return rc;
}

std::int32_t NameStep(SpkiContext* context, SpkiFrame* frame) {
    bool definition = frame->kind == kFrameNameDefinition;
    // The bucket is read at the first step, not when the frame was pushed, so links filed in
    // between are still met.
    if (!frame->started) {
        frame->started = true;
        frame->link =
            definition ? context->subjectNames[frame->key[0]] : context->issuerNames[frame->key[0]];
    }
    while (SpkiLink* link = frame->link) {
        // The cursor moves on before resolving, so the next step continues behind this link
        // instead of repeating it.
        frame->link = link->next;
        // A bucket is chosen by the first key byte alone, so it can hold other names.
        if (std::memcmp(link->digest, frame->key, 32) != 0) continue;
        return definition ? ResolveName(context, frame->tuple, link->tuple)
                          : ResolveName(context, link->tuple, frame->tuple);
    }
    PopFrame(context);
    return SPKI_OK;
}

}  // namespace vesk2::engine
