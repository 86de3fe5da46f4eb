// SPDX-License-Identifier: Apache-2.0
// Revocation-list records: reading a sequence file or finding the stored
// sequence of a tag, handing it to the caller as a record that holds one
// reference to the sequence, and freeing the record.
#include <memory>
#include <new>

#include "base/failure_account.h"
#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "platform/memory.h"
#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "stores/crl_sequence.h"
#include "stores/store_access.h"
#include "stores/store_file.h"
#include "vesk2.h"

static_assert(sizeof(Vesk2CrlRecord) == 40, "the revocation-list record is 40 bytes");

namespace vesk2::api {
using sexp::kLocationExplicit;
using sexp::kLocationGlobal;
using sexp::ParsePlain;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;
using spki::Cert;
using stores::CrlFind;
using stores::CrlSequence;

namespace {

using vesk2::sexp::ByteBuffer;

constexpr std::uint32_t kCrlRecordSize = 40;

std::int64_t BoundSeconds(const TimeStamp* bound) {
    return bound ? bound->ToTime() : 0;
}

// A record for a read sequence, with a reference of its own to it.
vesk2::platform::Result MakeRecord(CrlSequence* sequence, Vesk2CrlRecord** out) {
    const Cert* cert = sequence->Certificate();
    if (!cert) return VESK2_ERR_INVALID_SEQUENCE;
    char* tag = nullptr;
    if (const SExpression* tagList = cert->Tag()) {
        tag = tagList->GetTagText("tag");
        // A (tag ...) list with contents always has a text; none means
        // memory ran out.
        if (!tag && tagList->HasName("tag") && tagList->Count() > 1) return VESK2_ERR_MEM_ALLOC;
    }
    auto* record = static_cast<Vesk2CrlRecord*>(vesk2::platform::MemAlloc(sizeof(Vesk2CrlRecord)));
    if (!record) {
        vesk2::platform::MemFree(tag);
        return VESK2_ERR_MEM_ALLOC;
    }
    record->size = kCrlRecordSize;
    sequence->AddRef();
    record->sequence = sequence;
    record->notBefore = BoundSeconds(cert->NotBefore());
    record->notAfter = BoundSeconds(cert->NotAfter());
    record->tag = tag;
    *out = record;
    return vesk2::platform::kOk;
}

// Points the sequence at the store file of `path` at `location` and reads
// it into *reader; false when it cannot be read (*failure is
// VESK2_ERR_MEM_ALLOC when memory ran out, and for a file over the reader's
// limit).
bool LoadStoreFile(CrlSequence* sequence, const char16_t* path, std::uint32_t location,
                   vesk2::platform::Result* failure, std::unique_ptr<ByteBuffer>* reader) {
    sequence->SetStoreLocation(location);
    const vesk2::platform::Result result = SetStoreFile(*sequence, path);
    if (result == VESK2_ERR_MEM_ALLOC) *failure = result;
    if (!result.ok()) return false;
    // A list in the global store is read only when no other user could
    // have put it there, as for every other read of the store.
    if (location == kLocationGlobal) {
        const vesk2::platform::Result refused =
            vesk2::stores::CheckStoreFile(sequence->StoreFile(), u"Vesk2CrlRead");
        if (refused == VESK2_ERR_MEM_ALLOC) *failure = refused;
        if (!refused.ok()) return false;
    }
    const vesk2::platform::Result code = ByteBuffer::CreateFromFile(sequence->StoreFile(), reader);
    if (code.IsMemory() || code == vesk2::platform::Result::TooLarge())
        *failure = vesk2::platform::Result::Memory();
    return code.ok();
}

vesk2::platform::Result CrlRead(Vesk2CrlRecord** out, const char16_t* path, Vesk2Context* context) {
    // Nothing can be handed out without an out pointer: refused before any
    // file is touched.
    if (!out) return VESK2_ERR_PARAM_NULL;
    *out = nullptr;
    if (!path) return VESK2_ERR_PARAM_NULL;
    Ref<CrlSequence> sequence(new (std::nothrow) CrlSequence(context));
    if (!sequence) return VESK2_ERR_MEM_ALLOC;

    // A path with a folder part is read where it points; when nothing is
    // there, and for a bare name, the global store is tried under the
    // file-name part.
    const bool explicitPath = CheckCustomPath(path) != 0;
    vesk2::platform::Result failure;
    std::unique_ptr<ByteBuffer> reader;
    bool found =
        LoadStoreFile(sequence.Get(), path, explicitPath ? kLocationExplicit : kLocationGlobal,
                      &failure, &reader);
    if (!found && explicitPath && failure.ok()) {
        found = LoadStoreFile(sequence.Get(), path, kLocationGlobal, &failure, &reader);
    }
    if (!found) {
        if (failure.ok()) {
            if (base::FailureAccount* a = base::Note(VESK2_CAUSE_FILE_MISSING))
                base::SetText(a->path, path);
        }
        return failure.ok() ? VESK2_ERR_FILE_NOT_FOUND : failure;
    }

    vesk2::platform::Result result = sequence->ParseSequence(reader.get());
    if (!result.ok()) {
        if (!result.IsMemory()) {
            if (base::FailureAccount* a = base::Note(VESK2_CAUSE_FILE_MALFORMED))
                base::SetText(a->path, path);
        }
        return result;
    }
    return MakeRecord(sequence.Get(), out);
}

vesk2::platform::Result CrlFindByTag(Vesk2CrlRecord** out, const char* tagText,
                                     Vesk2Context* context) {
    if (!out) return VESK2_ERR_PARAM_NULL;
    *out = nullptr;
    Ref<SExpression> tag;
    vesk2::platform::Result result = ParsePlain(tag.Out(), tagText, "tag", context);
    if (!result.ok()) return result;
    Ref<CrlSequence> sequence;
    result = CrlFind(sequence.Out(), tag.Get());
    if (!result.ok()) return result;
    return MakeRecord(sequence.Get(), out);
}

}  // namespace
}  // namespace vesk2::api

uint32_t Vesk2CrlRead(Vesk2CrlRecord** out, const char16_t* path, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] { return vesk2::api::CrlRead(out, path, context); });
}

uint32_t Vesk2CrlReadA(Vesk2CrlRecord** out, const char* path, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] {
        if (!out) return vesk2::platform::Result::Library(VESK2_ERR_PARAM_NULL);
        *out = nullptr;
        vesk2::api::NarrowArgument wide(path);
        if (wide.failed()) return vesk2::platform::Result::Library(VESK2_ERR_MEM_ALLOC);
        return vesk2::api::CrlRead(out, wide.get(), context);
    });
}

uint32_t Vesk2CrlFindA(Vesk2CrlRecord** out, const char* tag, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount(
        [&] { return vesk2::api::CrlFindByTag(out, tag, context); });
}

uint32_t Vesk2CrlFree(Vesk2CrlRecord* record) {
    if (!record) return VESK2_SUCCESS;
    if (record->sequence) static_cast<vesk2::stores::CrlSequence*>(record->sequence)->Release();
    vesk2::platform::MemFree(record->tag);
    vesk2::platform::MemFree(record);
    return VESK2_SUCCESS;
}
