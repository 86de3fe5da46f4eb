// SPDX-License-Identifier: Apache-2.0
// Bulk import of a folder of revocation lists into the store, and the search
// of the store by tag.
#include <algorithm>
#include <memory>
#include <new>

#include "base/path_routines.h"
#include "base/scoped_listing.h"
#include "base/text_routines.h"
#include "platform/result.h"
#include "sexp/byte_buffer.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/read_util.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "stores/store_file.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
using base::FileNamePart;
using base::NarrowText;
using base::ScopedListing;
using base::WideText;
using sexp::ChildNode;
using sexp::kLocationExplicit;
using sexp::kLocationGlobal;
using sexp::Ref;
using sexp::SExpression;
using sexp::StoreLocation;
using spki::AppendShared;

using vesk2::sexp::ByteBuffer;

namespace {

// The record of a file that reads: its tag and validity.
platform::Result DescribeOffer(const CrlSequence& sequence, CrlOffer* offer) {
    const spki::Cert* cert = sequence.Certificate();
    if (!cert) return platform::kOk;
    offer->notBefore = cert->NotBefore() ? cert->NotBefore()->ToTime() : 0;
    offer->notAfter = cert->NotAfter() ? cert->NotAfter()->ToTime() : 0;
    const SExpression* tag = cert->Tag();
    if (!tag) return platform::kOk;
    NarrowText text(tag->GetTagText("tag"));
    // A (tag ...) list with contents always has a text; none means memory
    // ran out.
    if (!text && tag->HasName("tag") && tag->Count() > 1) return VESK2_ERR_MEM_ALLOC;
    if (!text) return platform::kOk;
    offer->tag = text.get();
    offer->hasTag = true;
    return platform::kOk;
}

// Reads one listed file into a new sequence; *sequence stays null when it
// does not read (the result is then why), or the memory result.
platform::Result ReadOffered(const char16_t* path, Vesk2Context* context,
                             Ref<CrlSequence>* sequence) {
    std::unique_ptr<ByteBuffer> reader;
    platform::Result result = ByteBuffer::CreateFromFile(path, &reader);
    if (result.IsMemory()) return result;
    if (!result.ok()) return VESK2_ERR_FILE_NOT_FOUND;
    Ref<CrlSequence> read(new (std::nothrow) CrlSequence(context));
    if (!read) return VESK2_ERR_MEM_ALLOC;
    read->SetStoreLocation(kLocationExplicit);
    result = SetStoreFile(*read, path);
    if (result.ok()) result = read->ParseSequence(reader.get());
    if (result.ok()) *sequence = std::move(read);
    return result;
}

}  // namespace

platform::Result LoadCrlDirectory(SExpression** list, const char16_t* folder, Vesk2Context* context,
                                  std::vector<CrlOffer>* offers) {
    if (!list || *list) return VESK2_ERR_INVALID_PARAM;
    ScopedListing listing;
    const std::int32_t opened = listing.Open(folder, u"*.crl");
    if (opened == VESK2_ERR_MEM_ALLOC) return platform::Result::Memory();
    if (opened != 0) return VESK2_ERR_FILE_NOT_FOUND;

    Ref<SExpression> loaded(new (std::nothrow) SExpression(context));
    if (!loaded) return VESK2_ERR_MEM_ALLOC;
    // A file that cannot be read or parsed is passed over; running out of
    // memory ends the load.
    while (const char16_t* path = listing.Next(true)) {
        Ref<CrlSequence> sequence;
        platform::Result result = ReadOffered(path, context, &sequence);
        if (result.IsMemory()) return result;
        if (offers) {
            const char16_t* name = FileNamePart(path);
            offers->push_back(CrlOffer{});
            offers->back().file = name ? name : path;
            if (!sequence) offers->back().outcome = {VESK2_CRL_UNREADABLE, result};
            if (sequence && !(result = DescribeOffer(*sequence, &offers->back())).ok())
                return result;
        }
        if (!sequence) continue;
        if (!(result = loaded->Append(sequence.Get())).ok()) return result;
        sequence.Detach();
    }
    if (listing.RanOutOfMemory()) return platform::Result::Memory();
    if (loaded->IsEmpty()) return VESK2_ERR_CRL_NOT_FOUND;
    *list = loaded.Detach();
    return platform::kOk;
}

namespace {

// Settles the record of a list the store did not take from its verification,
// so that a report never calls "kept" a list that does not verify.
platform::Result SettleUnverified(CrlSequence& sequence, const SExpression* acl,
                                  StoreOutcome* outcome) {
    if (outcome->kind == VESK2_CRL_WRITTEN || outcome->kind == VESK2_CRL_UNTRUSTED)
        return platform::kOk;
    if (outcome->code.IsMemory()) return outcome->code;
    const platform::Result verified = sequence.VerifyOnce(acl);
    if (verified.IsMemory()) return verified;
    if (!verified.ok()) *outcome = {VESK2_CRL_UNTRUSTED, verified};
    return platform::kOk;
}

// Without an ACL nothing is stored: every list that reads is untrusted,
// with the ACL's code.
void RefuseAll(std::vector<CrlOffer>& offers, platform::Result aclResult) {
    for (CrlOffer& offer : offers) {
        if (offer.outcome.kind != VESK2_CRL_UNREADABLE)
            offer.outcome = {VESK2_CRL_UNTRUSTED, aclResult};
    }
}

platform::Result ImportFolder(const char16_t* folder, Vesk2Context* context,
                              std::vector<CrlOffer>* offers) {
    Ref<SExpression> acl;
    const platform::Result aclResult = AclEntry::Import(acl.Out(), context, nullptr, nullptr);
    if (!aclResult.ok() && !offers) return platform::kOk;
    Ref<SExpression> sequences;
    platform::Result result = LoadCrlDirectory(sequences.Out(), folder, context, offers);
    if (!aclResult.ok()) {
        if (result.IsMemory()) return result;
        RefuseAll(*offers, aclResult);
        return platform::kOk;
    }
    if (!result.ok()) return result;
    std::size_t next = 0;  // the record of the next sequence
    for (ChildNode* node = sequences->FirstNode(); node; node = node->next) {
        auto* sequence = static_cast<CrlSequence*>(node->element);
        if (!offers) {
            sequence->UpdateStore(acl.Get());
            continue;
        }
        while ((*offers)[next].outcome.kind == VESK2_CRL_UNREADABLE) ++next;
        StoreOutcome& outcome = (*offers)[next++].outcome;
        sequence->UpdateStore(acl.Get(), &outcome);
        if (!(result = SettleUnverified(*sequence, acl.Get(), &outcome)).ok()) return result;
    }
    return platform::kOk;
}

}  // namespace

platform::Result ImportCrls(const char16_t* folder, Vesk2Context* context,
                            std::vector<CrlOffer>* offers) {
    // A list passed over for want of memory must not look like a folder without
    // lists: any failed allocation makes the result the memory result.
    return vesk2::platform::RunEntry([&] {
        const platform::Result result = ImportFolder(folder, context, offers);
        if (offers) {
            std::stable_sort(offers->begin(), offers->end(),
                             [](const CrlOffer& a, const CrlOffer& b) { return a.file < b.file; });
        }
        return result;
    });
}

platform::Result CrlFind(CrlSequence** sequence, const SExpression* tag) {
    if (!sequence || !tag) return VESK2_ERR_PARAM_NULL;
    if (*sequence) return VESK2_ERR_PARAM_NOT_NULL;

    Ref<SExpression> search;
    platform::Result result = SExpression::CreateNamed(search.Out(), "tag", tag->Context());
    if (!result.ok()) return result;
    for (ChildNode* node = tag->FirstNode() ? tag->FirstNode()->next : nullptr; node;
         node = node->next) {
        if (!(result = AppendShared(search.Get(), node->element)).ok()) return result;
    }

    WideText folder(CalcDir(u"cert", StoreLocation::Global));
    if (!folder) return VESK2_ERR_FIND_DIR;
    ScopedListing listing;
    // A folder that cannot be listed lists nothing.
    if (listing.Open(folder.get(), u"*.crl") == VESK2_ERR_MEM_ALLOC) return VESK2_ERR_MEM_ALLOC;
    while (const char16_t* name = listing.Next(false)) {
        if (*sequence) {
            (*sequence)->Release();
            *sequence = nullptr;
        }
        WideText path(CalcPath(u"cert", u".crl", name, StoreLocation::Global));
        if (!path) return VESK2_ERR_MEM_ALLOC;
        *sequence = new (std::nothrow) CrlSequence(tag->Context());
        if (!*sequence) return VESK2_ERR_MEM_ALLOC;
        (*sequence)->SetStoreLocation(kLocationGlobal);
        if (!SetStoreFile(**sequence, path.get()).ok()) continue;
        if ((*sequence)->LoadCrlFile(path.get()).ok() &&
            search->Equals((*sequence)->Certificate()->Tag())) {
            return platform::kOk;
        }
    }
    if (listing.RanOutOfMemory()) return VESK2_ERR_MEM_ALLOC;
    return VESK2_ERR_ACL_ENTRY_NOT_FOUND;
}

}  // namespace vesk2::stores
