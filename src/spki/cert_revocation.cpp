// SPDX-License-Identifier: Apache-2.0
// Cert::CheckRevocation: the revocation status of one certificate, through
// the installed revocation-list search.
#include "spki/cert.h"
#include "spki/read_util.h"
#include "spki/revocation_finder.h"
#include "spki/subject.h"

namespace vesk2::spki {
using sexp::ChildNode;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;

namespace {

// The search tag: (tag ...) holding the revocation field's elements after
// its name, each with a reference of its own.
platform::Result MakeSearchTag(const SExpression* field, Ref<SExpression>* out) {
    Ref<SExpression> tag;
    platform::Result result = SExpression::CreateNamed(tag.Out(), "tag", field->Context());
    if (!result.ok()) return result;
    ChildNode* node = field->FirstNode();
    for (node = node ? node->next : nullptr; node; node = node->next) {
        if (!(result = AppendShared(tag.Get(), node->element)).ok()) return result;
    }
    *out = std::move(tag);
    return platform::kOk;
}

}  // namespace

platform::Result Cert::CheckRevocation(std::uint32_t* revoked, SExpression* acl, SExpression* crls,
                                       TimeStamp* start, TimeStamp* end) {
    if (revoked) *revoked = 0;
    platform::Result result =
        RunRevocationFinder(RevocationMode::Key, acl, crls, nullptr, subject_, nullptr, nullptr);
    if (result == VESK2_ERR_KEY_REVOKED) {
        status_ = CRITICALLY_REVOKED;
        if (revoked) *revoked = 1;
        return platform::kOk;
    }
    if (!result.ok()) {
        status_ = REVOCATION_UNCHECKED;
        return result;
    }
    if (!revocationField_) return platform::kOk;

    Ref<SExpression> tag;
    if (!(result = MakeSearchTag(revocationField_, &tag)).ok()) {
        status_ = REVOCATION_UNCHECKED;
        return result;
    }
    result =
        RunRevocationFinder(RevocationMode::Certificate, acl, crls, tag.Get(), this, start, end);
    if (result == VESK2_ERR_CERT_REVOKED) {
        status_ = NON_CRITICALLY_REVOKED;
        if (revoked) *revoked = 1;
        return platform::kOk;
    }
    if (!result.ok()) status_ = REVOCATION_UNCHECKED;
    return result;
}

}  // namespace vesk2::spki
