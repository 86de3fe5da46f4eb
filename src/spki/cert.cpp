// SPDX-License-Identifier: Apache-2.0
#include "spki/cert.h"

#include "sexp/readers.h"
#include "sexp/time_stamp.h"
#include "spki/principal_reader.h"
#include "spki/read_util.h"
#include "spki/subject.h"

namespace vesk2::spki {
using sexp::ByteString;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;

namespace {

// Reads an atom of kind T and appends (name atom); *field points at it.
template <class T>
platform::Result ReadNamedAtom(vesk2::sexp::ByteBuffer* buffer, SExpression* list, const char* name,
                               T** field) {
    Ref<T> atom;
    platform::Result result = ReadNewAtom(buffer, list->Context(), &atom);
    if (!result.ok()) return result;
    // The pointer is taken before Detach gives the reference away. The field borrows the atom, and
    // the list's reference keeps it alive.
    T* element = atom.Get();
    if (!(result = AppendPair(list, name, atom.Detach())).ok()) return result;
    *field = element;
    return platform::kOk;
}

// Reads a whole list and appends it; *field points at it.
platform::Result ReadWholeList(vesk2::sexp::ByteBuffer* buffer, SExpression* list,
                               SExpression** field) {
    SExpression* read = nullptr;
    platform::Result result = ReadList(&read, buffer, list->Context());
    if (!result.ok()) return result;
    // The reference moves to the list here, and the field is set after a successful append, so a
    // failed one leaves it unchanged.
    if (!(result = AppendOwned(list, read)).ok()) return result;
    *field = read;
    return platform::kOk;
}

// Appends (name part) with a reference of its own to the part.
template <class T>
platform::Result AppendSharedPair(SExpression* list, const char* name, T* part, T** field) {
    // AppendPair takes over one reference, so the part needs an extra one: without it the caller
    // and the list would both release the same reference. No Release follows a failure, because
    // AppendPair is relied on to consume the reference then too.
    part->AddRef();
    platform::Result result = AppendPair(list, name, part);
    if (result.ok()) *field = part;
    return result;
}

}  // namespace

// Works on a new, empty certificate, since children are appended in reading order. Optional parts
// are tested once, in the order of the form, so a misplaced or repeated part falls through to the
// last match and fails there: with "(9:propagate)" after the tag, that match meets "(" instead of
// ")".
platform::Result Cert::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    platform::Result result = MatchText(buffer, "(4:cert");
    if (!result.ok()) return result;
    // The name goes in first because NameAtom and HasName look at the first element.
    if (!(result = AppendText("cert")).ok()) return result;

    // The whole list is matched as fixed bytes and an equal one is created in its place. When it
    // is absent nothing is appended, which keeps the encoding equal to the input.
    if (MatchOptional(buffer, "(7:version1:1)")) {
        SExpression* version = nullptr;
        if (!(result = CreateVersion(&version, Context())).ok()) return result;
        if (!(result = AppendOwned(this, version)).ok()) return result;
        version_ = version;
    }

    if (!(result = MatchText(buffer, "(6:issuer")).ok()) return result;
    Principal* issuer = nullptr;
    if (!(result = ParsePrincipal(buffer, Context(), &issuer)).ok()) return result;
    if (!(result = AppendPair(this, "issuer", issuer)).ok()) return result;
    issuer_ = issuer;
    // The issuer list holds exactly one principal; anything after it fails here.
    if (!(result = MatchText(buffer, ")")).ok()) return result;

    if (!(result = MatchText(buffer, "(7:subject")).ok()) return result;
    Subject* subject = nullptr;
    if (!(result = ParseSubject(buffer, Context(), &subject)).ok()) return result;
    if (!(result = AppendPair(this, "subject", subject)).ok()) return result;
    subject_ = subject;
    if (!(result = MatchText(buffer, ")")).ok()) return result;

    if (MatchOptional(buffer, "(9:propagate)")) {
        SExpression* propagate = nullptr;
        if (!(result = CreateNamed(&propagate, "propagate", Context())).ok()) return result;
        if (!(result = AppendOwned(this, propagate)).ok()) return result;
        // No pointer to the list is kept. Propagate() answers from this flag, so the flag and the
        // list must be set together.
        propagate_ = 1;
    }

    // The test leaves the bytes unread because ReadWholeList needs the opening parenthesis. Any
    // list whose name is three bytes long is taken as the tag; the name itself is not compared.
    if (LooksAt(buffer, "(3:")) {
        if (!(result = ReadWholeList(buffer, this, &tag_)).ok()) return result;
    }

    if (MatchOptional(buffer, "(5:valid")) {
        if (!(result = ReadValidity(buffer)).ok()) return result;
    }

    if (MatchOptional(buffer, "(7:comment")) {
        if (!(result = ReadNamedAtom(buffer, this, "comment", &comment_)).ok()) return result;
        if (!(result = MatchText(buffer, ")")).ok()) return result;
    }

    // The "1" is the first digit of the name's length, not the whole length: "(1:" passes, and so
    // does "(10:" or "(16:".
    if (LooksAt(buffer, "(1")) {
        if (!(result = ReadWholeList(buffer, this, &revocationField_)).ok()) return result;
    }
    return MatchText(buffer, ")");
}

// After "(5:valid": the optional dates and the closing parenthesis.
platform::Result Cert::ReadValidity(vesk2::sexp::ByteBuffer* buffer) {
    // Both dates are optional, so "(5:valid)" still appends a list holding just its name and
    // leaves both date fields null.
    Ref<SExpression> valid;
    platform::Result result = CreateNamed(valid.Out(), "valid", Context());
    if (!result.ok()) return result;
    if (MatchOptional(buffer, "(10:not-before")) {
        if (!(result = ReadNamedAtom(buffer, valid.Get(), "not-before", &notBefore_)).ok()) {
            return result;
        }
        if (!(result = MatchText(buffer, ")")).ok()) return result;
    }
    if (MatchOptional(buffer, "(9:not-after")) {
        if (!(result = ReadNamedAtom(buffer, valid.Get(), "not-after", &notAfter_)).ok()) {
            return result;
        }
        if (!(result = MatchText(buffer, ")")).ok()) return result;
    }
    if (!(result = AppendOwned(this, valid.Detach())).ok()) return result;
    return MatchText(buffer, ")");
}

platform::Result Cert::Build(Principal* issuer, Subject* subject, bool propagate, SExpression* tag,
                             TimeStamp* notBefore, TimeStamp* notAfter, ByteString* comment,
                             SExpression* revocationField) {
    // Checked before the first append, so a refused call leaves the certificate empty.
    if (!issuer || !subject) return VESK2_ERR_INVALID_PARAM;
    platform::Result result = AppendText("cert");
    if (!result.ok()) return result;

    // Unconditional, unlike in Parse: a copy of a certificate read without a version list gains
    // one, and its encoding then differs from the source's.
    SExpression* version = nullptr;
    if (!(result = CreateVersion(&version, Context())).ok()) return result;
    if (!(result = AppendOwned(this, version)).ok()) return result;
    version_ = version;

    if (!(result = AppendSharedPair(this, "issuer", issuer, &issuer_)).ok()) return result;
    if (!(result = AppendSharedPair(this, "subject", subject, &subject_)).ok()) return result;

    if (propagate) {
        SExpression* flag = nullptr;
        if (!(result = CreateNamed(&flag, "propagate", Context())).ok()) return result;
        if (!(result = AppendOwned(this, flag)).ok()) return result;
        propagate_ = 1;
    }

    // The tag is a complete list with its own name, so it is appended as it stands and not wrapped
    // in a pair. The revocation field below is treated the same way.
    if (tag) {
        if (!(result = AppendShared(this, tag)).ok()) return result;
        tag_ = tag;
    }

    // One date is enough: with notAfter alone the result is (valid (not-after ...)). With neither,
    // no list is made.
    if (notBefore || notAfter) {
        Ref<SExpression> valid;
        if (!(result = CreateNamed(valid.Out(), "valid", Context())).ok()) return result;
        if (notBefore) {
            result = AppendSharedPair(valid.Get(), "not-before", notBefore, &notBefore_);
            if (!result.ok()) return result;
        }
        if (notAfter) {
            result = AppendSharedPair(valid.Get(), "not-after", notAfter, &notAfter_);
            if (!result.ok()) return result;
        }
        if (!(result = AppendOwned(this, valid.Detach())).ok()) return result;
    }

    if (comment) {
        if (!(result = AppendSharedPair(this, "comment", comment, &comment_)).ok()) return result;
    }
    if (revocationField) {
        if (!(result = AppendShared(this, revocationField)).ok()) return result;
        revocationField_ = revocationField;
    }
    return platform::kOk;
}

platform::Result Cert::Copy(const Cert* source) {
    if (!source) return VESK2_ERR_INVALID_PARAM;
    // The copy shares the part objects with the source, so a change inside a part shows in both.
    // The revocation status is not carried over. A source without issuer or subject is refused by
    // Build.
    return Build(source->issuer_, source->subject_, source->propagate_ != 0, source->tag_,
                 source->notBefore_, source->notAfter_, source->comment_, source->revocationField_);
}

}  // namespace vesk2::spki
