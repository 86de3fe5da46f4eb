// SPDX-License-Identifier: Apache-2.0
// Bulk import of a folder of revocation lists into the store, and the search
// of the store by tag.
#include <memory>
#include <new>

#include "base/scoped_listing.h"
#include "base/text_routines.h"
#include "platform/result.h"
#include "sexp/byte_buffer.h"
#include "spki/cert.h"
#include "spki/read_util.h"
#include "stores/acl_entry.h"
#include "stores/crl_sequence.h"
#include "stores/store_file.h"
#include "stores/store_paths.h"

namespace vesk2::stores {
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

platform::Result LoadCrlDirectory(SExpression** list, const char16_t* folder,
                                  Vesk2Context* context) {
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
        std::unique_ptr<ByteBuffer> reader;
        platform::Result result = ByteBuffer::CreateFromFile(path, &reader);
        if (result.IsMemory()) return result;
        if (!result.ok()) continue;
        Ref<CrlSequence> sequence(new (std::nothrow) CrlSequence(context));
        if (!sequence) return VESK2_ERR_MEM_ALLOC;
        sequence->SetStoreLocation(kLocationExplicit);
        result = SetStoreFile(*sequence, path);
        if (result.ok()) result = sequence->ParseSequence(reader.get());
        if (result.IsMemory()) return result;
        if (!result.ok()) continue;
        if (!(result = loaded->Append(sequence.Get())).ok()) return result;
        sequence.Detach();
    }
    if (loaded->IsEmpty()) return VESK2_ERR_CRL_NOT_FOUND;
    *list = loaded.Detach();
    return platform::kOk;
}

namespace {

platform::Result ImportFolder(const char16_t* folder, Vesk2Context* context) {
    Ref<SExpression> acl;
    if (!AclEntry::Import(acl.Out(), context, nullptr, nullptr).ok()) return platform::kOk;
    Ref<SExpression> sequences;
    platform::Result result = LoadCrlDirectory(sequences.Out(), folder, context);
    if (!result.ok()) return result;
    for (ChildNode* node = sequences->FirstNode(); node; node = node->next) {
        static_cast<CrlSequence*>(node->element)->UpdateStore(acl.Get());
    }
    return platform::kOk;
}

}  // namespace

platform::Result ImportCrls(const char16_t* folder, Vesk2Context* context) {
    // A list passed over for want of memory must not look like a folder without
    // lists: any failed allocation makes the result the memory result.
    return vesk2::platform::RunEntry([&] { return ImportFolder(folder, context); });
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
    listing.Open(folder.get(), u"*.crl");  // a failure lists nothing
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
    return VESK2_ERR_ACL_ENTRY_NOT_FOUND;
}

}  // namespace vesk2::stores
