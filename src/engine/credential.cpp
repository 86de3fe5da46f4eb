// SPDX-License-Identifier: Apache-2.0
#include "engine/credential.h"

#include "engine/errors.h"
#include "engine/graph.h"
#include "engine/keywords.h"
#include "engine/principal.h"
#include "engine/reader.h"
#include "engine/refcount.h"
#include "engine/tags.h"
#include "engine/validity.h"

namespace vesk2::engine {
namespace {

// Turns ACL entries and certificates, held as node chains, into tuples and runs each one through
// the reduction graph. ProcessCredentials enters the container, ProcessWalk descends through acl
// and sequence lists, and ProcessCredential builds one tuple per cert or entry. ReadCredential
// fills that tuple, the caller's validity and requested tag then narrow it, and RunTuple searches
// from it. Fields are read in the order they stand, so a subject name relative to the issuer needs
// the issuer field before it. A skipped credential lets the walk go on, while a non-zero code ends
// it.
SpkiNode* Inner(SpkiNode* element) {
    return const_cast<SpkiNode*>(InnerHead(element));
}

std::int32_t ReadIssuer(SpkiContext* context, SpkiTuple* t, SpkiNode* field) {
    SpkiNode* second = field->next;
    if (!second || second->kind != kList) return SPKI_ERR_ISSUER_SYNTAX;
    SpkiNode* key = Inner(second);
    SpkiString* name = nullptr;
    // A name head means the issuer is a principal list followed by a name atom: the nested list
    // becomes the key and the atom the issuer name. Without it the name stays null.
    if (KeywordOf(key) == kKwName) {
        SpkiNode* k = key->next;
        SpkiNode* n = k ? k->next : nullptr;
        if (!k || k->kind != kList || !n || n->kind != kAtom) return SPKI_ERR_ISSUER_SYNTAX;
        name = n->string;
        key = Inner(k);
    }
    std::int32_t keyword = KeywordOf(key);
    if (keyword != kKwHash && keyword != kKwPublicKey) return SPKI_ERR_ISSUER_SYNTAX;
    SpkiPrincipal* issuer = nullptr;
    std::int32_t rc = ResolvePrincipal(context, key, &issuer);
    if (rc) return rc;
    // Resolving comes first, so a failure leaves the tuple's issuer as it was. The resolved
    // principal arrives with its own reference and is stored without another Retain.
    Release(context, t->issuer);
    t->issuer = issuer;
    Assign(context, &t->issuerName, name);
    return SPKI_OK;
}

std::int32_t ProcessWalk(SpkiContext* context, SpkiNode* container, SpkiNode* key,
                         SpkiNode* requestedTag, SpkiNode* validity, int depth) {
    // Containers nested past the limit are passed over with SPKI_OK, so credentials inside them
    // take no part and the walk goes on with the next sibling.
    if (depth > kMaxEngineNesting) return SPKI_OK;
    for (SpkiNode* e = container; e; e = e->next) {
        if (e->kind != kList) continue;
        std::int32_t rc = SPKI_OK;
        switch (KeywordOf(e)) {
            case kKwAcl:
            case kKwSequence:
                rc = ProcessWalk(context, Inner(e), key, requestedTag, validity, depth + 1);
                break;
            case kKwCert:
            case kKwEntry:
                rc = ProcessCredential(context, Inner(e), key, requestedTag, validity);
                break;
            default:
                break;
        }
        if (rc) return rc;
    }
    return SPKI_OK;
}

}  // namespace

// Clears all three subject fields before reading. A k-of-n subject therefore leaves the subject
// null, which is what makes AddTuple split the tuple as a threshold.
std::int32_t ReadSubject(SpkiContext* context, SpkiTuple* t, SpkiNode* subject) {
    Assign(context, &t->subject, static_cast<SpkiPrincipal*>(nullptr));
    Assign(context, &t->subjectName, static_cast<SpkiString*>(nullptr));
    Assign(context, &t->furtherNames, static_cast<SpkiNode*>(nullptr));
    switch (KeywordOf(subject)) {
        case kKwHash:
        case kKwPublicKey:
            return ResolvePrincipal(context, subject, &t->subject);
        case kKwKOfN:
            return SPKI_OK;
        case kKwName:
            break;
        default:
            return SPKI_ERR_SUBJECT_SYNTAX;
    }
    SpkiNode* second = subject->next;
    SpkiNode* first = nullptr;
    // A name without a principal is relative to the issuer. For (name alice bob) the subject
    // becomes the issuer, subjectName is alice and furtherNames starts at bob.
    if (second && second->kind == kAtom) {
        if (!t->issuer) return SPKI_ERR_SUBJECT_SYNTAX;  // relative to an issuer not read yet
        Assign(context, &t->subject, t->issuer);
        first = second;
    } else if (second && second->kind == kList) {
        SpkiPrincipal* principal = nullptr;
        std::int32_t rc = ResolvePrincipal(context, Inner(second), &principal);
        if (rc) return rc;
        // The subject was cleared on entry, so there is no old reference to release here.
        t->subject = principal;
        first = second->next;
        if (!first || first->kind != kAtom) return SPKI_ERR_SUBJECT_SYNTAX;
    } else {
        return SPKI_ERR_SUBJECT_SYNTAX;
    }
    Assign(context, &t->subjectName, first->string);
    Assign(context, &t->furtherNames, first->next);
    return SPKI_OK;
}

std::int32_t ReadCredential(SpkiContext* context, SpkiTuple* t, SpkiNode* credential,
                            bool isAclEntry) {
    if (!context || !t || !credential) return SPKI_ERR_NULL_PARAM;
    for (SpkiNode* e = credential; e; e = e->next) {
        if (e->kind != kList) continue;
        SpkiNode* field = Inner(e);
        // Lists without a keyword head are ignored, as are keywords that have no case below;
        // neither is an error.
        if (!field || field->kind != kKeywordHead) continue;
        std::int32_t rc = SPKI_OK;
        switch (field->keyword) {
            case kKwIssuer:
                rc = isAclEntry ? SPKI_ERR_ACL_HAS_ISSUER : ReadIssuer(context, t, field);
                break;
            case kKwSubject: {
                Assign(context, &t->subjectField, field);
                SpkiNode* second = field->next;
                rc = second && second->kind == kList ? ReadSubject(context, t, Inner(second))
                                                     : SPKI_ERR_SUBJECT_SYNTAX;
                break;
            }
            case kKwPropagate:
                if (t->propagate) rc = SPKI_ERR_PROPAGATE_TWICE;
                t->propagate = true;
                break;
            case kKwTag:
                if (t->tag) {
                    rc = SPKI_ERR_TAG_TWICE;
                } else {
                    Assign(context, &t->tag, field);
                }
                break;
            case kKwNotBefore:
            case kKwNotAfter:
            case kKwValid:
                rc = ReadValidityField(context, t, field);
                break;
            default:
                break;
        }
        if (rc) return rc;
    }
    return SPKI_OK;
}

std::int32_t ProcessCredential(SpkiContext* context, SpkiNode* credential, SpkiNode* key,
                               SpkiNode* requestedTag, SpkiNode* validity) {
    SpkiTuple* t = NewTuple(context);
    if (!t) return SPKI_ERR_NO_MEM;
    bool isAclEntry = KeywordOf(credential) == kKwEntry;
    // -1 marks an ACL entry and 0 a certificate. InsertTuple treats slots from 1 up as threshold
    // slots.
    t->slot = isAclEntry ? -1 : 0;
    std::int32_t rc = ReadCredential(context, t, credential, isAclEntry);
    bool skip = false;
    // A negative result here means skip, not failure: rc stays 0, so the walk moves on to the next
    // credential.
    if (!rc && validity && NarrowValidity(context, t, validity) < 0) skip = true;
    if (!rc && !skip) {
        if (t->tag && requestedTag) {
            // The old tag is released only after the intersection, because IntersectLists may
            // return that same chain with one more reference. A null result means the tags are
            // disjoint.
            SpkiNode* tag = IntersectLists(context, t->tag, requestedTag);
            Release(context, t->tag);
            t->tag = tag;
            skip = !tag;
        } else if (!t->tag && !t->issuerName) {
            // A credential with no tag takes the requested one. A name definition is left without,
            // since an issuer name together with a tag is rejected below.
            Assign(context, &t->tag, requestedTag);
        }
    }
    if (!rc && !skip) {
        if (!isAclEntry && !t->issuer) {
            rc = SPKI_ERR_NEEDS_ISSUER;
        } else if (t->issuerName && t->tag) {
            rc = SPKI_ERR_NAME_WITH_TAG;
        } else {
            rc = RunTuple(context, t, key);
        }
    }
    // Drops only this function's reference; links the graph made to the tuple hold their own.
    Release(context, t);
    return rc;
}

std::int32_t ProcessCredentials(SpkiContext* context, SpkiNode* container, SpkiNode* key,
                                SpkiNode* requestedTag, SpkiNode* validity) {
    if (!context || !container) return SPKI_ERR_NULL_PARAM;
    // Accepts a list node or a chain that has already been entered.
    SpkiNode* head = container->kind == kList ? Inner(container) : container;
    return ProcessWalk(context, head, key, requestedTag, validity, 1);
}

}  // namespace vesk2::engine
