// SPDX-License-Identifier: Apache-2.0
// The revocation-list sequence: reading it and proving who issued it.
#include "stores/crl_sequence.h"

#include <memory>
#include <new>
#include <utility>

#include "base/path_routines.h"
#include "base/text_routines.h"
#include "logging/log.h"
#include "platform/memory.h"
#include "sexp/byte_buffer.h"
#include "sexp/byte_string.h"
#include "spki/cert.h"
#include "spki/crl.h"
#include "spki/hash.h"
#include "spki/read_util.h"
#include "spki/signature.h"
#include "stores/acl_entry.h"
#include "stores/store_access.h"
#include "stores/store_file.h"
#include "stores/store_name_escape.h"

namespace vesk2::stores {
using base::FileNamePart;
using base::NarrowText;
using base::Utf8ToWide;
using base::WideText;
using sexp::ChildNode;
using sexp::DExpression;
using sexp::kHashRmd160;
using sexp::kHashSha1;
using sexp::kHashSha256;
using sexp::kLocationHomeDirect;
using sexp::Ref;
using sexp::SExpression;
using spki::AppendShared;
using spki::Cert;
using spki::Crl;
using spki::Hash;
using spki::MatchText;
using spki::Signature;
using spki::Subject;

using vesk2::sexp::ByteBuffer;

namespace {

constexpr const char16_t* kVerifySelf = u"KvVesk2::CrlSequence::VerifySelf";
constexpr const char16_t* kLoadCrlFile = u"KvVesk2::CrlSequence::LoadCrlFile";

bool IsUnsafeStoreName(const char16_t* name) {
    if (!*name) return true;
    // Refuses exactly "." and ".."; names such as ".a" or "..." go on to the separator check.
    if (name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]))) return true;
    // Both separators, on either system, so that a tag has the same store
    // file everywhere or none.
    for (const char16_t* p = name; *p; ++p) {
        if (*p == u'/' || *p == u'\\') return true;
    }
    return false;
}

// Hands the code back unchanged, so that a refusal in VerifySelf is logged and returned in one
// statement.
platform::Result FailVerifySelf(platform::Result code) {
    kv_orn_log_write(LogLevel::Debug, u"%s: VerifySelf failed with %ls", kVerifySelf,
                     Vesk2ErrorMessage(static_cast<std::int32_t>(code.Code())));
    return code;
}

}  // namespace

CrlSequence::CrlSequence(Vesk2Context* context) : SExpression(context) {}

CrlSequence::~CrlSequence() = default;

// There is no separate flag: the list's own tag is the mark, and VerifySelf sets it as its last
// step.
bool CrlSequence::IsVerified() const {
    return crl_ && crl_->Tag() != nullptr;
}

platform::Result CrlSequence::LoadCrlFile(const char16_t* name) {
    if (!name) return VESK2_ERR_INVALID_PARAM;
    const char16_t* path = name;
    // FileNamePart points into the text it is given, so equal pointers mean that the name has no
    // folder part. The path is then taken from this object's store file.
    if (FileNamePart(name) == name) {
        platform::Result result = SetStoreFile(*this, name);
        if (!result.ok()) return result;
        path = StoreFile();
    }
    // A stored list that another user could have put back is not read.
    platform::Result result = CheckStoreFile(path, kLoadCrlFile);
    // Every refusal except lack of memory is reported as an absent file, so callers have a single
    // case for a list that cannot be used.
    if (!result.ok()) {
        return result == VESK2_ERR_MEM_ALLOC ? result : VESK2_ERR_FILE_NOT_FOUND;
    }
    std::unique_ptr<ByteBuffer> reader;
    result = ByteBuffer::CreateFromFile(path, kMaxFileSize, &reader);
    // A file over the limit counts as unreadable, so that it can be
    // replaced and fails nothing else.
    if (result == platform::Result::TooLarge()) {
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Crl file %s has more than %d bytes, it is not read.", kLoadCrlFile,
                         path, static_cast<int>(kMaxFileSize));
        return VESK2_ERR_FILE_NOT_FOUND;
    }
    // Running out of memory is not the absence of a file.
    if (!result.ok()) return result.IsMemory() ? result : VESK2_ERR_FILE_NOT_FOUND;
    return ParseSequence(reader.get());
}

platform::Result CrlSequence::ParseSequence(ByteBuffer* reader) {
    if (!reader) return VESK2_ERR_INVALID_PARAM;
    // The head and the closing parenthesis are passed over unchecked: the
    // parts in between are read strictly.
    MatchText(reader, "(8:sequence");
    // Both indexes hold raw pointers into the present list, so they are dropped before crl_ is
    // replaced; ItemIndex builds them again on demand.
    keyIndex_ = CrlItemIndex();
    certIndex_ = CrlItemIndex();
    crl_.Reset(new (std::nothrow) Crl(Context()));
    if (!crl_) return VESK2_ERR_MEM_ALLOC;
    // The three parts are read from the same reader, each starting where the one before ended, so
    // these steps must keep the order of the file.
    platform::Result result = crl_->Parse(reader);
    if (!result.ok()) return result;
    cert_.Reset(new (std::nothrow) Cert(Context()));
    if (!cert_) return VESK2_ERR_MEM_ALLOC;
    if (!(result = cert_->Parse(reader)).ok()) return result;
    signature_.Reset(new (std::nothrow) Signature(Context()));
    if (!signature_) return VESK2_ERR_MEM_ALLOC;
    if (!(result = signature_->Parse(reader)).ok()) return result;
    MatchText(reader, ")");

    // The children are rebuilt only once all three parts have parsed: the atom first, then list,
    // certificate and signature in file order.
    Clear();
    if (!(result = AppendText("sequence")).ok()) return result;
    if (!(result = AppendShared(this, crl_.Get())).ok()) return result;
    if (!(result = AppendShared(this, cert_.Get())).ok()) return result;
    return AppendShared(this, signature_.Get());
}

// Works from the ACL inwards: the entry vouches for the issuer, the certificate's subject for the
// list's contents, and the signature for the certificate. The comparisons come before the hashing
// and the signature check, which cost more.
platform::Result CrlSequence::VerifySelf(const SExpression* acl) {
    if (!acl || acl->IsEmpty()) return VESK2_ERR_INVALID_PARAM;
    if (!crl_ || !cert_ || !signature_) return FailVerifySelf(VESK2_ERR_INVALID_PARAM);

    const AclEntry* authority = nullptr;
    // The ACL is not empty here, so the first node exists; it is the name and is passed over.
    for (ChildNode* node = acl->FirstNode()->next; node; node = node->next) {
        const auto* entry = dynamic_cast<const AclEntry*>(node->element);
        // The loop does not stop at a match, so the last one decides: if the first and third
        // entries both carry the tag, only the third is compared with the issuer, even when the
        // first would have fitted.
        if (entry && entry->Tag() && entry->Tag()->Equals(cert_->Tag())) authority = entry;
    }
    if (!authority) {
        kv_orn_log_write(LogLevel::Debug, u"%s: VerifySelf cound not find acl with such a tag.",
                         kVerifySelf);
        return FailVerifySelf(VESK2_ERR_ACL_ENTRY_NOT_FOUND);
    }
    if (!authority->EntrySubject() || !authority->EntrySubject()->Equals(cert_->Issuer())) {
        return FailVerifySelf(VESK2_ERR_ACL_ENTRY_NOT_FOUND);
    }

    const Subject* subject = cert_->GetSubject();
    // The cast also gives null when the subject is of another kind, such as a key, and the
    // certificate is then refused.
    const auto* expected = dynamic_cast<const Hash*>(subject);
    if (!expected) return FailVerifySelf(VESK2_ERR_HASH_ID);
    const std::int32_t algorithm = expected->AlgorithmId();
    if (algorithm != kHashSha1 && algorithm != kHashSha256 && algorithm != kHashRmd160) {
        return FailVerifySelf(VESK2_ERR_HASH_ID);
    }

    // The list is hashed with the algorithm the certificate names, since digests of different
    // algorithms could not be compared.
    Ref<Hash> computed(new (std::nothrow) Hash(Context()));
    if (!computed) return FailVerifySelf(VESK2_ERR_MEM_ALLOC);
    computed->SetStoreLocation(kLocationHomeDirect);
    platform::Result result = computed->Begin(static_cast<std::uint32_t>(algorithm));
    if (result.ok()) result = crl_->HashInto(computed->Handle(), false);
    if (result.ok()) result = computed->Finish();
    if (!result.ok()) return FailVerifySelf(result);
    // A difference means that the certificate vouches for some other list, or that this one was
    // altered after it was issued.
    if (!computed->Equals(expected)) return FailVerifySelf(VESK2_ERR_SIGNATURE);

    // Until this check the issuer and the hash are only claims that anyone could write into a
    // certificate; the signature ties them to the issuer.
    if (!(result = signature_->Verify(cert_.Get())).ok()) return FailVerifySelf(result);

    // Must stay after all the checks: IsVerified and VerifyOnce take a set tag as proof that they
    // passed.
    crl_->SetTag(cert_->Tag());
    kv_orn_log_write(LogLevel::Debug, u"%s: that's it, CRL is ready to be used", kVerifySelf);
    return platform::kOk;
}

// The pointer refers to a member, so it lasts no longer than this object, and ParseSequence
// empties the index behind it. A list without the wanted part gives an empty index, which counts
// as built.
const CrlItemIndex* CrlSequence::ItemIndex(bool keys) {
    if (!crl_) return nullptr;
    CrlItemIndex& index = keys ? keyIndex_ : certIndex_;
    if (!index.Built()) index.Build(keys ? crl_->List2() : crl_->List1());
    return &index;
}

platform::Result CrlSequence::VerifyOnce(const SExpression* acl) {
    if (IsVerified()) return platform::kOk;
    // The ACL is compared by address, and only the latest refusal is held: after a refusal against
    // A, a call with A gets the kept code, while a call with B verifies again and takes A's place.
    if (!refusal_.ok() && refusedBy_ == acl) return refusal_;
    const platform::Result result = VerifySelf(acl);
    if (!result.ok() && !result.IsMemory()) {
        refusal_ = result;
        refusedBy_ = acl;
    }
    return result;
}

platform::Result CrlStoreName(const SExpression* tag, WideText* name) {
    // Cleared first, so that every early return leaves the name null.
    name->reset();
    if (!tag) return platform::kOk;
    char* made = nullptr;
    const platform::Result result = tag->TagText("tag", &made);
    NarrowText text(made);
    // Without a text the result tells the two cases apart: ok when the tag has no such form, an
    // error when making the text failed.
    if (!text) return result;
    WideText wide(Utf8ToWide(text.get()));
    if (!wide) return platform::Result::Memory();
    // The check sees the tag's text as written, before escaping can change any character.
    if (IsUnsafeStoreName(wide.get())) return platform::kOk;
    *name = EscapedStoreName(std::move(wide));
    return *name ? platform::kOk : platform::Result::Memory();
}

// For (tag (revoke updates)) the last element is the list (revoke updates), whose name matches.
// For a bare (tag) it is the atom itself, which is no list, so the answer is false.
bool GrantsRevocation(const SExpression* tag) {
    if (!tag || !tag->LastNode()) return false;
    const DExpression* last = tag->LastNode()->element;
    if (!last->IsList()) return false;
    const auto* list = static_cast<const SExpression*>(last);
    return list->HasName("revoke");
}

}  // namespace vesk2::stores
