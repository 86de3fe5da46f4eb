// SPDX-License-Identifier: Apache-2.0
// Reading a certificate file into the caller's record list, and freeing it.
// Every record of a list points at the one parsed file; the first record
// holds the list's reference to it.
#include <new>

#include "base/text_routines.h"
#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "platform/memory.h"
#include "sexp/ref.h"
#include "sexp/time_stamp.h"
#include "spki/cert.h"
#include "spki/hash.h"
#include "spki/public_key.h"
#include "spki/signature.h"
#include "stores/cert_sequence.h"
#include "vesk2.h"

static_assert(sizeof(Vesk2CertRecord) == 96, "the certificate record is 96 bytes");

namespace vesk2::api {
using sexp::ChildNode;
using sexp::kLocationExplicit;
using sexp::kLocationHome;
using sexp::Ref;
using sexp::SExpression;
using sexp::TimeStamp;
using spki::Cert;
using spki::Hash;
using spki::PublicKey;
using spki::Signature;
using stores::CertSequence;
using stores::LoadCertFile;

namespace {

constexpr std::uint32_t kCertRecordSize = 96;

std::int64_t BoundSeconds(const TimeStamp* bound) {
    return bound ? bound->ToTime() : 0;
}

// The text of `list` after its name, or null when the list carries no such
// text. A null result for a list that should have one means memory ran out.
vesk2::platform::Result NamedText(const SExpression* list, const char* name, char** out) {
    *out = nullptr;
    if (!list) return vesk2::platform::kOk;
    *out = list->GetTagText(name);
    const bool expected = list->HasName(name) && list->Count() > 1;
    return (!*out && expected) ? vesk2::platform::Result::Memory() : vesk2::platform::kOk;
}

// The printable text of the signature's hash element: (hash ALG DIGEST)
// with the digest's raw bytes, so the length is kept beside it.
vesk2::platform::Result HashText(const Signature* signature, Vesk2CertRecord* record) {
    const Hash* hash = signature->HashElement();
    if (!hash) return vesk2::platform::kOk;
    const std::uint32_t room = hash->TextLength();
    if (room == UINT32_MAX) return VESK2_ERR_MEM_ALLOC;
    auto* text = static_cast<char*>(vesk2::platform::MemAlloc(std::size_t{room} + 1));
    if (!text) return VESK2_ERR_MEM_ALLOC;
    std::uint32_t position = 0;
    vesk2::platform::Result result = hash->WriteText(text, &position, room + 1);
    if (!result.ok()) {
        vesk2::platform::MemFree(text);
        return result;
    }
    record->signature = text;
    record->signatureLength = position;
    return vesk2::platform::kOk;
}

void FreeRecordTexts(Vesk2CertRecord* record) {
    vesk2::platform::MemFree(record->tag);
    vesk2::platform::MemFree(record->owner);
    vesk2::platform::MemFree(record->publicKey);
    vesk2::platform::MemFree(record->signature);
    vesk2::platform::MemFree(record);
}

// Frees the records of a list without touching the sequence.
void FreeRecords(Vesk2CertRecord* first) {
    while (first) {
        Vesk2CertRecord* next = first->next;
        FreeRecordTexts(first);
        first = next;
    }
}

// One record for a certificate, its signature and the list after them.
vesk2::platform::Result MakeRecord(CertSequence* sequence, const Cert* cert,
                                   const Signature* signature, const SExpression* owner,
                                   Vesk2CertRecord** out) {
    auto* record =
        static_cast<Vesk2CertRecord*>(vesk2::platform::MemAlloc(sizeof(Vesk2CertRecord)));
    if (!record) return VESK2_ERR_MEM_ALLOC;
    *record = Vesk2CertRecord{};
    record->size = kCertRecordSize;
    record->sequence = sequence;
    record->notBefore = BoundSeconds(cert->NotBefore());
    record->notAfter = BoundSeconds(cert->NotAfter());
    record->propagate = cert->Propagate() ? 1 : 0;
    vesk2::platform::Result result = NamedText(cert->Tag(), "tag", &record->tag);
    if (result.ok()) result = NamedText(owner, "owner", &record->owner);
    if (result.ok()) {
        if (auto* key = dynamic_cast<const PublicKey*>(cert->GetSubject())) {
            result = key->Export(&record->publicKey, &record->publicKeyLength);
        }
    }
    if (result.ok()) result = HashText(signature, record);
    if (!result.ok()) {
        FreeRecordTexts(record);
        return result;
    }
    *out = record;
    return vesk2::platform::kOk;
}

// The records of every triple after the sequence's name, in file order.
vesk2::platform::Result MakeRecords(CertSequence* sequence, Vesk2CertRecord** out) {
    Vesk2CertRecord* first = nullptr;
    Vesk2CertRecord** link = &first;
    ChildNode* node = sequence->FirstNode() ? sequence->FirstNode()->next : nullptr;
    while (node) {
        ChildNode* signatureNode = node->next;
        ChildNode* ownerNode = signatureNode ? signatureNode->next : nullptr;
        auto* cert = dynamic_cast<const Cert*>(node->element);
        auto* signature =
            signatureNode ? dynamic_cast<const Signature*>(signatureNode->element) : nullptr;
        auto* owner = ownerNode ? dynamic_cast<const SExpression*>(ownerNode->element) : nullptr;
        // The reader only builds whole triples; anything else is not a
        // certificate file.
        vesk2::platform::Result result = VESK2_ERR_INVALID_SEQUENCE;
        if (cert && signature && owner) result = MakeRecord(sequence, cert, signature, owner, link);
        if (!result.ok()) {
            FreeRecords(first);
            return result;
        }
        link = &(*link)->next;
        node = ownerNode->next;
    }
    *out = first;
    return vesk2::platform::kOk;
}

vesk2::platform::Result CertRead(Vesk2CertRecord** out, const char16_t* path,
                                 Vesk2Context* context) {
    if (!out || !path) return VESK2_ERR_PARAM_NULL;
    *out = nullptr;
    const std::uint32_t location = CheckCustomPath(path) ? kLocationExplicit : kLocationHome;
    Ref<CertSequence> sequence;
    vesk2::platform::Result result = LoadCertFile(sequence.Out(), path, location, context);
    if (!result.ok()) return result;
    Vesk2CertRecord* first = nullptr;
    if (!(result = MakeRecords(sequence.Get(), &first)).ok()) return result;
    // The first record takes over the reference; a file without
    // certificates gives no record and the sequence goes.
    if (first) sequence.Detach();
    *out = first;
    return vesk2::platform::kOk;
}

}  // namespace
}  // namespace vesk2::api

uint32_t Vesk2CertReadCtx(Vesk2CertRecord** out, const char16_t* path, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] { return vesk2::api::CertRead(out, path, context); });
}

uint32_t Vesk2CertRead(Vesk2CertRecord** out, const char16_t* path) {
    return Vesk2CertReadCtx(out, path, nullptr);
}

uint32_t Vesk2CertReadCtxA(Vesk2CertRecord** out, const char* path, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] {
        vesk2::api::NarrowArgument wide(path);
        if (wide.failed()) return vesk2::platform::Result::Library(VESK2_ERR_MEM_ALLOC);
        return vesk2::api::CertRead(out, wide.get(), context);
    });
}

uint32_t Vesk2CertReadA(Vesk2CertRecord** out, const char* path) {
    return Vesk2CertReadCtxA(out, path, nullptr);
}

uint32_t Vesk2CertFree(Vesk2CertRecord* first) {
    if (!first) return VESK2_ERR_PARAM_NULL;
    auto* sequence = static_cast<vesk2::stores::CertSequence*>(first->sequence);
    vesk2::api::FreeRecords(first);
    if (sequence) sequence->Release();
    return VESK2_SUCCESS;
}
