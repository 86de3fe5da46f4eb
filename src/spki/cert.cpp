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
std::uint32_t ReadNamedAtom(vesk2::sexp::ByteBuffer* buffer, SExpression* list, const char* name,
                            T** field) {
    Ref<T> atom;
    std::uint32_t result = ReadNewAtom(buffer, list->Context(), &atom);
    if (result != 0) return result;
    T* element = atom.Get();
    if ((result = AppendPair(list, name, atom.Detach())) != 0) return result;
    *field = element;
    return 0;
}

// Reads a whole list and appends it; *field points at it.
std::uint32_t ReadWholeList(vesk2::sexp::ByteBuffer* buffer, SExpression* list,
                            SExpression** field) {
    SExpression* read = nullptr;
    std::uint32_t result = ReadList(&read, buffer, list->Context());
    if (result != 0) return result;
    if ((result = AppendOwned(list, read)) != 0) return result;
    *field = read;
    return 0;
}

// Appends (name part) with a reference of its own to the part.
template <class T>
std::uint32_t AppendSharedPair(SExpression* list, const char* name, T* part, T** field) {
    part->AddRef();
    std::uint32_t result = AppendPair(list, name, part);
    if (result == 0) *field = part;
    return result;
}

}  // namespace

std::uint32_t Cert::Parse(vesk2::sexp::ByteBuffer* buffer) {
    if (!buffer) return VESK2_ERR_PARAM_NULL;
    std::uint32_t result = MatchText(buffer, "(4:cert");
    if (result != 0) return result;
    if ((result = AppendText("cert")) != 0) return result;

    if (MatchOptional(buffer, "(7:version1:1)")) {
        SExpression* version = nullptr;
        if ((result = CreateVersion(&version, Context())) != 0) return result;
        if ((result = AppendOwned(this, version)) != 0) return result;
        version_ = version;
    }

    if ((result = MatchText(buffer, "(6:issuer")) != 0) return result;
    Principal* issuer = nullptr;
    if ((result = ParsePrincipal(buffer, Context(), &issuer)) != 0) return result;
    if ((result = AppendPair(this, "issuer", issuer)) != 0) return result;
    issuer_ = issuer;
    if ((result = MatchText(buffer, ")")) != 0) return result;

    if ((result = MatchText(buffer, "(7:subject")) != 0) return result;
    Subject* subject = nullptr;
    if ((result = ParseSubject(buffer, Context(), &subject)) != 0) return result;
    if ((result = AppendPair(this, "subject", subject)) != 0) return result;
    subject_ = subject;
    if ((result = MatchText(buffer, ")")) != 0) return result;

    if (MatchOptional(buffer, "(9:propagate)")) {
        SExpression* propagate = nullptr;
        if ((result = CreateNamed(&propagate, "propagate", Context())) != 0) return result;
        if ((result = AppendOwned(this, propagate)) != 0) return result;
        propagate_ = 1;
    }

    if (LooksAt(buffer, "(3:")) {
        if ((result = ReadWholeList(buffer, this, &tag_)) != 0) return result;
    }

    if (MatchOptional(buffer, "(5:valid")) {
        if ((result = ReadValidity(buffer)) != 0) return result;
    }

    if (MatchOptional(buffer, "(7:comment")) {
        if ((result = ReadNamedAtom(buffer, this, "comment", &comment_)) != 0) return result;
        if ((result = MatchText(buffer, ")")) != 0) return result;
    }

    if (LooksAt(buffer, "(1")) {
        if ((result = ReadWholeList(buffer, this, &revocationField_)) != 0) return result;
    }
    return MatchText(buffer, ")");
}

// After "(5:valid": the optional dates and the closing parenthesis.
std::uint32_t Cert::ReadValidity(vesk2::sexp::ByteBuffer* buffer) {
    Ref<SExpression> valid;
    std::uint32_t result = CreateNamed(valid.Out(), "valid", Context());
    if (result != 0) return result;
    if (MatchOptional(buffer, "(10:not-before")) {
        if ((result = ReadNamedAtom(buffer, valid.Get(), "not-before", &notBefore_)) != 0) {
            return result;
        }
        if ((result = MatchText(buffer, ")")) != 0) return result;
    }
    if (MatchOptional(buffer, "(9:not-after")) {
        if ((result = ReadNamedAtom(buffer, valid.Get(), "not-after", &notAfter_)) != 0) {
            return result;
        }
        if ((result = MatchText(buffer, ")")) != 0) return result;
    }
    if ((result = AppendOwned(this, valid.Detach())) != 0) return result;
    return MatchText(buffer, ")");
}

std::uint32_t Cert::Build(Principal* issuer, Subject* subject, bool propagate, SExpression* tag,
                          TimeStamp* notBefore, TimeStamp* notAfter, ByteString* comment,
                          SExpression* revocationField) {
    if (!issuer || !subject) return VESK2_ERR_INVALID_PARAM;
    std::uint32_t result = AppendText("cert");
    if (result != 0) return result;

    SExpression* version = nullptr;
    if ((result = CreateVersion(&version, Context())) != 0) return result;
    if ((result = AppendOwned(this, version)) != 0) return result;
    version_ = version;

    if ((result = AppendSharedPair(this, "issuer", issuer, &issuer_)) != 0) return result;
    if ((result = AppendSharedPair(this, "subject", subject, &subject_)) != 0) return result;

    if (propagate) {
        SExpression* flag = nullptr;
        if ((result = CreateNamed(&flag, "propagate", Context())) != 0) return result;
        if ((result = AppendOwned(this, flag)) != 0) return result;
        propagate_ = 1;
    }

    if (tag) {
        if ((result = AppendShared(this, tag)) != 0) return result;
        tag_ = tag;
    }

    if (notBefore || notAfter) {
        Ref<SExpression> valid;
        if ((result = CreateNamed(valid.Out(), "valid", Context())) != 0) return result;
        if (notBefore) {
            result = AppendSharedPair(valid.Get(), "not-before", notBefore, &notBefore_);
            if (result != 0) return result;
        }
        if (notAfter) {
            result = AppendSharedPair(valid.Get(), "not-after", notAfter, &notAfter_);
            if (result != 0) return result;
        }
        if ((result = AppendOwned(this, valid.Detach())) != 0) return result;
    }

    if (comment) {
        if ((result = AppendSharedPair(this, "comment", comment, &comment_)) != 0) return result;
    }
    if (revocationField) {
        if ((result = AppendShared(this, revocationField)) != 0) return result;
        revocationField_ = revocationField;
    }
    return 0;
}

std::uint32_t Cert::Copy(const Cert* source) {
    if (!source) return VESK2_ERR_INVALID_PARAM;
    return Build(source->issuer_, source->subject_, source->propagate_ != 0, source->tag_,
                 source->notBefore_, source->notAfter_, source->comment_, source->revocationField_);
}

}  // namespace vesk2::spki
