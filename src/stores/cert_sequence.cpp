// SPDX-License-Identifier: Apache-2.0
// Certificate files: reading, listing and verifying a chain.
#include "stores/cert_sequence.h"

#include <memory>
#include <new>
#include <vector>

#include "base/failure_account.h"
#include "base/scoped_listing.h"
#include "base/text_routines.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/read_util.h"
#include "spki/signature.h"
#include "spki/subject.h"
#include "stores/acl_entry.h"
#include "stores/chain_diagnosis.h"
#include "stores/crl_sequence.h"
#include "stores/reduction.h"
#include "stores/revocation_check.h"
#include "stores/store_access.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::DuplicateText;
using base::ScopedListing;
using base::WideText;
using sexp::ChildNode;
using sexp::DExpression;
using sexp::kLocationExplicit;
using sexp::Ref;
using sexp::SExpression;
using sexp::StoreLocation;
using sexp::TimeStamp;
using spki::AppendOwned;
using spki::AppendPair;
using spki::AppendShared;
using spki::Cert;
using spki::CRITICALLY_REVOKED;
using spki::MatchText;
using spki::NON_CRITICALLY_REVOKED;
using spki::REVOCATION_UNCHECKED;
using spki::Signature;

using vesk2::sexp::ByteBuffer;

namespace {

// One certificate of the chain with the signature and owner list after it.
struct Triple {
    // Both pointers are borrowed from the sequence walked and hold no reference, so the sequence
    // must outlive the triple. They are meaningful only after Next() has returned 0.
    Cert* cert = nullptr;
    Signature* signature = nullptr;
};

// Walks the triples after the name atom. Next() gives kTriple and the
// triple, kEnd at the end, or kBroken when an element is not a certificate
// followed by its signature and a list (the caller's 64).
enum class Step { kTriple, kEnd, kBroken };

class TripleWalk {
  public:
    // The first child is the name atom, so the walk starts at the second. A sequence without
    // children gives a null node, and Next() then reports the end at once.
    explicit TripleWalk(const SExpression* sequence)
        : node_(sequence->FirstNode() ? sequence->FirstNode()->next : nullptr) {}

    Step Next(Triple* triple) {
        if (!node_) return Step::kEnd;
        ChildNode* signature = node_->next;
        ChildNode* owner = signature ? signature->next : nullptr;
        triple->cert = dynamic_cast<Cert*>(node_->element);
        triple->signature = signature ? dynamic_cast<Signature*>(signature->element) : nullptr;
        if (!triple->cert || !triple->signature || !owner || !owner->element->IsList()) {
            return Step::kBroken;
        }
        node_ = owner->next;
        return Step::kTriple;
    }

  private:
    // The node where the next triple has to start; null once the last one has been handed out.
    ChildNode* node_;
};

// Tells only that something follows the name atom; its type is left to TripleWalk. Callers need
// this test because a walk over a bare name atom returns 1 at once, which looks like a chain whose
// triples were all in order.
bool HasCertificate(const SExpression* sequence) {
    return sequence->FirstNode() && sequence->FirstNode()->next;
}

// The validity list (valid [(not-before A)] [(not-after B)]), or null when
// neither bound is given.
platform::Result MakeValidity(Vesk2Context* context, TimeStamp* notBefore, TimeStamp* notAfter,
                              Ref<SExpression>* out) {
    if (!notBefore && !notAfter) return platform::kOk;
    Ref<SExpression> valid;
    platform::Result result = SExpression::CreateNamed(valid.Out(), "valid", context);
    if (!result.ok()) return result;
    if (notBefore) {
        notBefore->AddRef();
        if (!(result = AppendPair(valid.Get(), "not-before", notBefore)).ok()) return result;
    }
    if (notAfter) {
        notAfter->AddRef();
        if (!(result = AppendPair(valid.Get(), "not-after", notAfter)).ok()) return result;
    }
    *out = std::move(valid);
    return platform::kOk;
}

}  // namespace

platform::Result CertSequence::Parse(CertSequence** out, ByteBuffer* reader,
                                     Vesk2Context* context) {
    if (!out || *out || !reader) return VESK2_ERR_INVALID_PARAM;
    platform::Result result = MatchText(reader, "(8:sequence");
    if (!result.ok()) return result;
    Ref<CertSequence> sequence(new (std::nothrow) CertSequence(context));
    if (!sequence) return VESK2_ERR_MEM_ALLOC;
    if (!(result = sequence->AppendText("sequence")).ok()) return result;
    while (reader->GetByte(false) == '(') {
        Ref<Cert> cert(new (std::nothrow) Cert(context));
        if (!cert) return VESK2_ERR_MEM_ALLOC;
        if (!(result = cert->Parse(reader)).ok()) return result;
        if (!(result = AppendOwned(sequence.Get(), cert.Detach())).ok()) return result;
        Ref<Signature> signature(new (std::nothrow) Signature(context));
        if (!signature) return VESK2_ERR_MEM_ALLOC;
        if (!(result = signature->Parse(reader)).ok()) return result;
        if (!(result = AppendOwned(sequence.Get(), signature.Detach())).ok()) return result;
        SExpression* owner = nullptr;
        if (!(result = ReadList(&owner, reader, context)).ok()) return result;
        if (!(result = AppendOwned(sequence.Get(), owner)).ok()) return result;
    }
    if (!(result = MatchText(reader, ")")).ok()) return result;
    *out = sequence.Detach();
    return platform::kOk;
}

platform::Result LoadCertFile(CertSequence** out, const char16_t* name, std::uint32_t location,
                              Vesk2Context* context) {
    if (!out || *out || !name || !*name) return VESK2_ERR_INVALID_PARAM;
    WideText path(CalcPath(u"cert", u".cert", name, location));
    if (!path) return VESK2_ERR_MEM_ALLOC;
    // A certificate of the home store is read only when no other user could
    // have put it there; a path the caller names is the caller's choice.
    if (location != kLocationExplicit) {
        const platform::Result refused = CheckStoreFile(path.get(), u"KvVesk2::LoadCertFile");
        if (!refused.ok()) return refused;
    }
    // A file that cannot be read for want of memory gives the memory result;
    // one that cannot be read otherwise (over the limit among them) cannot
    // be opened.
    std::unique_ptr<ByteBuffer> reader;
    const platform::Result read = ByteBuffer::CreateFromFile(path.get(), &reader);
    if (!read.ok()) {
        if (read.IsMemory()) return read;
        const bool there = platform::PathExists(path.get());
        if (base::FailureAccount* a =
                base::Note(there ? VESK2_CAUSE_FILE_UNREADABLE : VESK2_CAUSE_FILE_MISSING))
            base::SetText(a->path, path.get());
        return VESK2_ERR_FILE_OPEN;
    }
    const platform::Result parsed = CertSequence::Parse(out, reader.get(), context);
    if (!parsed.ok() && !parsed.IsMemory()) {
        if (base::FailureAccount* a = base::Note(VESK2_CAUSE_FILE_MALFORMED))
            base::SetText(a->path, path.get());
    }
    return parsed;
}

bool ListCertFiles(const char16_t* folder, std::vector<WideText>& names) {
    WideText home;
    if (!folder) {
        home.reset(CalcDir(u"cert", StoreLocation::Home));
        if (!home) return false;
        folder = home.get();
    }
    ScopedListing listing;
    if (listing.Open(folder, u"*.cert") != 0) return false;
    while (const char16_t* name = listing.Next(false)) {
        WideText copy(DuplicateText(name));
        // A list cut short by memory is not handed out as if it were whole.
        if (!copy) {
            names.clear();
            return false;
        }
        names.push_back(std::move(copy));
    }
    if (listing.RanOutOfMemory()) {
        names.clear();
        return false;
    }
    return true;
}

platform::Result CertSequence::Verify(const DExpression* key, const DExpression* tag,
                                      TimeStamp* notBefore, TimeStamp* notAfter) {
    return vesk2::platform::RunEntry([&] { return VerifyChain(key, tag, notBefore, notAfter); });
}

platform::Result CertSequence::VerifyChain(const DExpression* key, const DExpression* tag,
                                           TimeStamp* notBefore, TimeStamp* notAfter) {
    using platform::Result;
    if (!HasCertificate(this)) return Result::Library(VESK2_ERR_INVALID_SEQUENCE);
    Triple triple;
    Step step = Step::kTriple;
    TripleWalk signatures(this);
    std::int32_t signed_ = 0;
    while ((step = signatures.Next(&triple)) == Step::kTriple) {
        ++signed_;
        platform::Result result = triple.signature->Verify(triple.cert);
        if (!result.ok()) {
            if (base::FailureAccount* a = base::Note(VESK2_CAUSE_SIGNATURE)) a->position = signed_;
            return result;
        }
    }
    if (step != Step::kEnd) base::Note(VESK2_CAUSE_CHAIN_MALFORMED);
    if (step != Step::kEnd) return Result::Library(VESK2_ERR_INVALID_SEQUENCE);

    Ref<SExpression> certificates(new (std::nothrow) SExpression(Context()));
    if (!certificates) return Result::Memory();
    TripleWalk walk(this);
    while ((step = walk.Next(&triple)) == Step::kTriple) {
        platform::Result result = AppendShared(certificates.Get(), triple.cert);
        if (!result.ok()) return result;
    }
    if (step != Step::kEnd) return Result::Library(VESK2_ERR_INVALID_SEQUENCE);

    {
        Ref<SExpression> acl;
        const Result imported = AclEntry::Import(acl.Out(), Context(), nullptr, nullptr);
        if (imported.IsMemory()) return imported;
        if (!imported.ok()) return Result::Library(VESK2_ERR_ACL_ENTRY_NOT_FOUND);
        Ref<SExpression> stored;
        std::string statistics;
        platform::Result result =
            CrlSequence::ImportStore(stored.Out(), acl.Get(), Context(), &statistics);
        if (!result.ok()) return result;
        InstallRevocationFinder();
        for (ChildNode* node = certificates->FirstNode(); node; node = node->next) {
            static_cast<Cert*>(node->element)
                ->CheckRevocation(nullptr, acl.Get(), stored.Get(), notBefore, notAfter);
        }
    }
    std::int32_t position = 1;
    for (ChildNode* node = certificates->FirstNode(); node; node = node->next, ++position) {
        auto* cert = static_cast<Cert*>(node->element);
        const std::uint32_t status = cert->Status();
        if (status == CRITICALLY_REVOKED || status == NON_CRITICALLY_REVOKED) {
            NoteRevocation({cert, position}, status);
            return Result::Library(VESK2_ERR_CERT_REVOKED);
        }
        if (status == REVOCATION_UNCHECKED) {
            NoteRevocation({cert, position}, status);
            return Result::Library(VESK2_ERR_CRL_NOT_FOUND);
        }
    }
    return VerifyCertSequence(this, key, tag, notBefore, notAfter);
}

platform::Result VerifyCertSequence(const CertSequence* sequence, const DExpression* key,
                                    const DExpression* tag, TimeStamp* notBefore,
                                    TimeStamp* notAfter) {
    using platform::Result;
    if (!sequence || !HasCertificate(sequence)) return Result::Library(VESK2_ERR_INVALID_SEQUENCE);
    Vesk2Context* context = sequence->Context();
    Ref<SExpression> copies;
    std::vector<ChainLink> links;
    platform::Result result = SExpression::CreateNamed(copies.Out(), "sequence", context);
    if (!result.ok()) return result;
    Triple triple;
    Step step = Step::kTriple;
    TripleWalk walk(sequence);
    while ((step = walk.Next(&triple)) == Step::kTriple) {
        const Cert* source = triple.cert;
        Ref<Cert> copy(new (std::nothrow) Cert(context));
        if (!copy) return Result::Memory();
        // The copy leaves the revocation field out: revocation has been
        // settled before the chain is reduced.
        result =
            copy->Build(source->Issuer(), source->GetSubject(), source->Propagate(), source->Tag(),
                        source->NotBefore(), source->NotAfter(), source->Comment(), nullptr);
        if (!result.ok()) return result;
        if (!(result = AppendOwned(copies.Get(), copy.Detach())).ok()) {
            return result;
        }
        if (!key) key = source->GetSubject();
        links.push_back({source, std::int32_t(links.size()) + 1});
    }
    if (step != Step::kEnd) return Result::Library(VESK2_ERR_INVALID_SEQUENCE);

    Ref<SExpression> acl;
    const Result imported = AclEntry::Import(acl.Out(), context, nullptr, nullptr);
    if (imported.IsMemory()) return imported;
    if (!imported.ok()) return Result::Library(VESK2_ERR_ACL_ENTRY_NOT_FOUND);
    Ref<SExpression> validity;
    if (!(result = MakeValidity(context, notBefore, notAfter, &validity)).ok()) {
        return result;
    }
    result = CheckAuthorization(context, acl.Get(), copies.Get(), key, tag, validity.Get());
    if (result == VESK2_ERR_NOT_AUTHORIZED || result == VESK2_ERR_NOT_GRANTED) {
        ChainQuestion question;
        question.context = context;
        question.acl = acl.Get();
        question.certificates = copies.Get();
        question.key = key;
        question.tag = tag;
        question.validity = validity.Get();
        question.from = notBefore ? notBefore->ToTime() : 0;
        question.to = notAfter ? notAfter->ToTime() : 0;
        ExplainRefusal(question, links);
    }
    return result;
}

}  // namespace vesk2::stores
