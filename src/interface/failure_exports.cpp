// SPDX-License-Identifier: Apache-2.0
// The exports that hand out failure accounts. A record is one block: the
// fixed part, then its texts, so that the caller frees it with one call and
// a record that cannot be made leaves nothing behind.
#include <cstring>
#include <new>
#include <string>

#include "base/failure_account.h"
#include "interface/export_guard.h"
#include "interface/failure_sentence.h"
#include "manifest/manifest_context.h"
#include "platform/memory.h"
#include "platform/text.h"

using vesk2::api::AccountOf;
using vesk2::base::FailureAccount;

namespace {

// Texts of the record's character type: UTF-8 as the account keeps it, or
// converted.
std::u16string Wide(const std::string& text) {
    return vesk2::platform::ToUtf16(text);
}

// Left without a definition, so a character type other than the two below does not compile. Each
// specialization takes both source encodings, which lets MakeRecord treat every account text
// alike.
template <class Char>
struct Texts;

template <>
struct Texts<char16_t> {
    static std::u16string Of(const std::string& utf8) { return Wide(utf8); }
    static std::u16string Of(const std::u16string& utf16) { return utf16; }
};

template <>
struct Texts<char> {
    static std::string Of(const std::string& utf8) { return utf8; }
    static std::string Of(const std::u16string& utf16) { return vesk2::platform::ToUtf8(utf16); }
};

// Lays out the record and its texts in one block of the library's
// allocator; null when memory runs out (std::bad_alloc of the texts is
// taken there too).
template <class Record, class Char>
Record* MakeRecord(const FailureAccount& a, AccountOf of) noexcept {
    // The function is noexcept, so a std::bad_alloc from the strings below has to be caught here;
    // otherwise it would end the process.
    try {
        using Text = std::basic_string<Char>;
        const Text sentence = Texts<Char>::Of(vesk2::api::FailureSentence(a, of));
        const Text path = Texts<Char>::Of(a.path);
        const Text storePath = Texts<Char>::Of(a.storePath);
        const Text entry = Texts<Char>::Of(a.entry);
        // Key hashes and tags stay char in both record forms. Only the texts in the second list
        // follow the record's character type.
        const std::string* narrow[] = {&a.subjectKeyHash, &a.issuerKeyHash, &a.requestedTag,
                                       &a.grantedTag, &a.crlTag};
        const Text* wide[] = {&sentence, &path, &storePath, &entry};
        // The size must cover everything placed below, terminators included. With char16_t, a path
        // of 5 units takes (5 + 1) * 2 = 12 bytes, and a tag of 5 characters takes 6. Empty texts
        // are counted too although most are not placed, so the block can be slightly larger than
        // needed but not smaller. A text added to the record must be added to one of these lists.
        std::size_t size = sizeof(Record);
        for (const std::string* t : narrow) size += t->size() + 1;
        for (const Text* t : wide) size += (t->size() + 1) * sizeof(Char);
        // Allocated only after every string has been made: nothing after this point throws, so the
        // catch below has no block to release.
        auto* block = static_cast<unsigned char*>(vesk2::platform::MemAlloc(size));
        if (!block) return nullptr;
        // Only the fixed part is cleared; the text area is written by the copies, each with its
        // terminator.
        std::memset(block, 0, sizeof(Record));
        auto* record = reinterpret_cast<Record*>(block);
        // Wide texts first: they need the alignment of their units, which
        // the record's end has.
        unsigned char* at = block + sizeof(Record);
        // Copies a text with its terminator to the current position and moves on past it. An empty
        // text becomes a null pointer unless `always` is set. The pointers lead into the block
        // itself, so they end with the record.
        auto place = [&](const Text& t, bool always) -> const Char* {
            if (t.empty() && !always) return nullptr;
            auto* out = reinterpret_cast<Char*>(at);
            std::memcpy(out, t.c_str(), (t.size() + 1) * sizeof(Char));
            at += (t.size() + 1) * sizeof(Char);
            return out;
        };
        // The sentence is the one text that is never null: an empty one still points to a
        // terminator.
        record->sentence = place(sentence, true);
        record->path = place(path, false);
        record->storePath = place(storePath, false);
        record->entry = place(entry, false);
        // Runs after all wide texts, because an odd number of bytes here would misalign a char16_t
        // text that followed.
        auto placeNarrow = [&](const std::string& t) -> const char* {
            if (t.empty()) return nullptr;
            auto* out = reinterpret_cast<char*>(at);
            std::memcpy(out, t.c_str(), t.size() + 1);
            at += t.size() + 1;
            return out;
        };
        record->subjectKeyHash = placeNarrow(a.subjectKeyHash);
        record->issuerKeyHash = placeNarrow(a.issuerKeyHash);
        record->requestedTag = placeNarrow(a.requestedTag);
        record->grantedTag = placeNarrow(a.grantedTag);
        record->crlTag = placeNarrow(a.crlTag);
        record->size = sizeof(Record);
        record->code = a.code;
        record->cause = a.cause;
        record->position = a.position;
        record->certNotBefore = a.certNotBefore;
        record->certNotAfter = a.certNotAfter;
        record->checkedFrom = a.checkedFrom;
        record->checkedUntil = a.checkedUntil;
        record->storeReason = a.storeReason;
        record->entryKind = a.entryKind;
        record->changedCount = a.changedCount;
        record->missingCount = a.missingCount;
        record->extraCount = a.extraCount;
        record->unreadableCount = a.unreadableCount;
        record->fileSize = a.fileSize;
        record->sizeLimit = a.sizeLimit;
        record->thresholdNeeded = a.thresholdNeeded;
        record->thresholdMet = a.thresholdMet;
        return record;
    } catch (...) {
        return nullptr;
    }
}

// Tells "nothing to report" from "could not report": an account without cause and code gives
// success with *out null, a failed allocation gives the memory code. Callers therefore have to
// test *out even after success.
template <class Record, class Char>
uint32_t HandOut(const FailureAccount& account, AccountOf of, Record** out) noexcept {
    *out = nullptr;
    if (account.cause == VESK2_CAUSE_NONE && account.code == 0) return VESK2_SUCCESS;
    Record* record = MakeRecord<Record, Char>(account, of);
    if (!record) return VESK2_ERR_MEM_ALLOC;
    *out = record;
    return VESK2_SUCCESS;
}

}  // namespace

uint32_t Vesk2ManifestFailure(Vesk2ManifestContext* context, Vesk2Failure** out) {
    // Checked before the context, so that *out can be set to null before a null context is
    // refused.
    if (!out) return VESK2_ERR_PARAM_NULL;
    *out = nullptr;
    if (!context) return VESK2_ERR_PARAM_NULL;
    return HandOut<Vesk2Failure, char16_t>(context->failure, AccountOf::kManifest, out);
}

uint32_t Vesk2ManifestFailureA(Vesk2ManifestContext* context, Vesk2FailureA** out) {
    if (!out) return VESK2_ERR_PARAM_NULL;
    *out = nullptr;
    if (!context) return VESK2_ERR_PARAM_NULL;
    return HandOut<Vesk2FailureA, char>(context->failure, AccountOf::kManifest, out);
}

// Not wrapped in GuardThreadAccount: that would clear the thread's account on entry, and this is
// the very account to be handed out. Since the account is only read, a second call reports the
// same failure again.
uint32_t Vesk2LastFailure(Vesk2Failure** out) {
    if (!out) return VESK2_ERR_PARAM_NULL;
    return HandOut<Vesk2Failure, char16_t>(vesk2::base::ThreadAccount(), AccountOf::kOther, out);
}

uint32_t Vesk2LastFailureA(Vesk2FailureA** out) {
    if (!out) return VESK2_ERR_PARAM_NULL;
    return HandOut<Vesk2FailureA, char>(vesk2::base::ThreadAccount(), AccountOf::kOther, out);
}

// The texts share the record's block, so every pointer taken from the record is invalid after this
// call.
void Vesk2FreeFailure(Vesk2Failure* record) {
    vesk2::platform::MemFree(record);
}

void Vesk2FreeFailureA(Vesk2FailureA* record) {
    vesk2::platform::MemFree(record);
}

// Never returns null: a code without a name gets the fallback text.
const char* Vesk2CauseNameA(uint32_t cause) {
    const char* name = vesk2::api::CauseName(cause);
    return name ? name : "VESK2_CAUSE_UNKNOWN";
}

// The table is filled on the first call, which the language makes safe between threads, and it
// lives until the program ends. Callers keep the pointer without owning it.
const char16_t* Vesk2CauseName(uint32_t cause) {
    // The names are ASCII: a static table of their UTF-16 forms, made once.
    static const struct Table {
        char16_t names[128][48] = {};
        char16_t unknown[24] = {};
        Table() {
            auto widen = [](const char* from, char16_t* to, std::size_t room) {
                std::size_t i = 0;
                // Stops one short of the room to keep a place for the terminator: with 48, at most
                // 47 characters are copied and the zero lands at index 47 at the latest. A longer
                // name would be cut.
                for (; from[i] && i + 1 < room; ++i) to[i] = char16_t(from[i]);
                to[i] = 0;
            };
            for (std::uint32_t c = 0; c < 128; ++c) {
                // Codes without a name keep their zeroed row.
                if (const char* name = vesk2::api::CauseName(c)) widen(name, names[c], 48);
            }
            widen("VESK2_CAUSE_UNKNOWN", unknown, 24);
        }
    } table;
    // The name is looked up again so that a gap among the codes below 128 gives the fallback
    // rather than its empty row. The range test comes first and keeps the index inside the table.
    if (cause < 128 && vesk2::api::CauseName(cause)) return table.names[cause];
    return table.unknown;
}
