// SPDX-License-Identifier: Apache-2.0
// The reduction entry point: the object-model inputs are copied into a fresh
// engine context, reduced, and the first entry of the reduced ACL must grant
// the whole requested tag.
#include "stores/reduction.h"

#include <cstring>

#include "base/failure_account.h"
#include "engine/engine.h"
#include "logging/log.h"
#include "platform/memory.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "stores/acl_entry.h"

namespace vesk2::stores {
using sexp::DExpression;
using sexp::Ref;
using sexp::SExpression;

namespace {

// The library's result type knows the engine's memory codes by value.
static_assert(engine::SPKI_ERR_NO_MEM == platform::Result::kEngineNoMemory);
static_assert(engine::SPKI_ERR_NO_POOL == platform::Result::kEngineNoPool);

constexpr const char16_t* kReductA = u"KvVesk2::Verify::ReductA";

// An engine context and the copies made in it, all released on scope exit:
// the result first, then the copies (whose texts the result points into),
// then the context.
class EngineSession {
  public:
    EngineSession() = default;
    ~EngineSession() {
        if (!ready_) return;
        if (result) engine::Release(&context_, result);
        for (engine::SpkiNode*& copy : copies_) {
            if (copy) engine::DropEngineCopy(&context_, copy);
        }
        engine::DestroyContext(&context_);
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    platform::Result Open(std::uint64_t crypto) {
        platform::Result result = EngineResult(engine::CreateContext(&context_));
        if (!result.ok()) return result;
        ready_ = true;
        context_.crypto = crypto;
        return platform::kOk;
    }

    // The engine copy of an expression (a list), kept in slot `slot`.
    platform::Result Copy(int slot, const DExpression* expression) {
        const auto* list = expression && expression->IsList()
                               ? static_cast<const SExpression*>(expression)
                               : nullptr;
        if (!list) return platform::Result::Library(VESK2_ERR_INVALID_PARAM);
        std::uint8_t* canonical = nullptr;
        std::uint32_t length = 0;
        platform::Result code = list->ToCanonical(&canonical, &length);
        if (!code.ok()) return code;
        return EngineResult(engine::ToEngine(&context_, canonical, length, &copies_[slot]));
    }

    engine::SpkiContext* Context() { return &context_; }
    engine::SpkiNode* operator[](int slot) const { return copies_[slot]; }

    engine::SpkiNode* result = nullptr;

  private:
    bool ready_ = false;
    engine::SpkiContext context_{};
    engine::SpkiNode* copies_[5] = {};
};

enum Slot { kAcl, kCertificates, kKey, kTag, kValidity };

struct PrintedText {
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    ~PrintedText() { vesk2::platform::MemFree(bytes); }
};

// The hint-free canonical encoding of a list, or null with
// VESK2_ERR_INVALID_PARAM (not a list) or VESK2_ERR_MEM_ALLOC.
platform::Result CanonicalOf(const DExpression* expression, PrintedText* out) {
    if (!expression || !expression->IsList()) return VESK2_ERR_INVALID_PARAM;
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    platform::Result code =
        static_cast<const SExpression*>(expression)->ToCanonical(&bytes, &length);
    out->bytes = bytes;
    out->length = length;
    return code;
}

// TagGranted with the lack of memory told apart from a refusal: ok when
// granted, VESK2_ERR_NOT_GRANTED when not, a memory result (the library's,
// SPKI_ERR_NO_MEM or SPKI_ERR_NO_POOL) when memory ran out on the way.
platform::Result CheckGrant(const DExpression* requested, const DExpression* granted) {
    const platform::Result notGranted = platform::Result::Library(VESK2_ERR_NOT_GRANTED);
    if (!granted || !requested) return notGranted;
    // Equal hint-free encodings are what Equals compares (by digest).
    PrintedText a, b;
    platform::Result code = CanonicalOf(requested, &a);
    if (code.ok()) code = CanonicalOf(granted, &b);
    if (code == VESK2_ERR_MEM_ALLOC) return platform::Result::Memory();
    if (!code.ok()) return notGranted;
    if (a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0) return platform::kOk;
    EngineSession session;
    platform::Result result = session.Open(0);
    if (!result.ok()) return result;
    if (!(result = session.Copy(0, requested)).ok()) return result;
    if (!(result = session.Copy(1, granted)).ok()) return result;
    session.result = engine::IntersectLists(session.Context(), session[0], session[1]);
    bool holds = session.result && engine::CompareLists(session.Context(), session.result,
                                                        session[0]) == engine::REL_EQUAL;
    // The tag algebra cannot fail; a block it could not get shows in the pool.
    if (session.Context()->pool.exhausted) return EngineResult(engine::SPKI_ERR_NO_MEM);
    return holds ? platform::kOk : notGranted;
}

// The text of a (tag ...) list without its name, into `field`.
void SetTagText(std::string& field, const DExpression* tag) {
    const auto* list = tag && tag->IsList() ? static_cast<const SExpression*>(tag) : nullptr;
    if (!list) return;
    char* text = list->GetTagText("tag");
    if (!text) return;
    base::SetText(field, text);
    vesk2::platform::MemFree(text);
}

void NoteNotGranted(const DExpression* requested, const DExpression* granted) {
    base::FailureAccount* a = base::Note(VESK2_CAUSE_TAG_NOT_GRANTED);
    if (!a) return;
    SetTagText(a->requestedTag, requested);
    SetTagText(a->grantedTag, granted);
}

platform::Result Reduct(Vesk2Context* context, const DExpression* acl,
                        const DExpression* certificates, const DExpression* key,
                        const DExpression* tag, const DExpression* validity,
                        Ref<SExpression>* grantedOut = nullptr) {
    if (!acl || !certificates || !key) return platform::Result::Library(VESK2_ERR_INVALID_PARAM);
    EngineSession session;
    platform::Result result = session.Open(context ? context->cryptoHandle : 0);
    if (!result.ok()) return result;
    if (!(result = session.Copy(kAcl, acl)).ok()) return result;
    if (!(result = session.Copy(kCertificates, certificates)).ok()) return result;
    if (!(result = session.Copy(kKey, key)).ok()) return result;
    if (tag && !(result = session.Copy(kTag, tag)).ok()) return result;
    if (validity && !(result = session.Copy(kValidity, validity)).ok()) return result;

    result = EngineResult(engine::Reduce(session.Context(), session[kAcl], session[kCertificates],
                                         session[kKey], session[kTag], session[kValidity],
                                         &session.result));
    if (!result.ok()) return result;
    kv_orn_log_write(LogLevel::Debug, u"%s: Reduction is OK.", kReductA);

    PrintedText printed;
    printed.length = engine::PrintedLength(session.result);
    if (printed.length > 0xFFFFFFFFu) return platform::Result::Memory();
    printed.bytes =
        static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(printed.length ? printed.length : 1));
    if (!printed.bytes) return platform::Result::Memory();
    std::uint8_t* position = printed.bytes;
    engine::PrintExpression(session.result, &position);

    static constexpr char kEmptyAcl[] = "(3:acl)";
    const std::size_t compared =
        printed.length < sizeof kEmptyAcl - 1 ? printed.length : sizeof kEmptyAcl - 1;
    if (std::memcmp(printed.bytes, kEmptyAcl, compared) == 0) {
        kv_orn_log_write(LogLevel::Debug, u"%s: Resulting acl is empty", kReductA);
        return platform::Result::Library(VESK2_ERR_NOT_AUTHORIZED);
    }

    Ref<SExpression> granted;
    platform::Result code = GetAclTag(granted.Out(), reinterpret_cast<const char*>(printed.bytes),
                                      static_cast<std::uint32_t>(printed.length), context);
    if (!code.ok()) return code;
    if (grantedOut) {
        *grantedOut = granted;
        return platform::kOk;
    }
    result = CheckGrant(tag, granted.Get());
    if (result == platform::Result::Library(VESK2_ERR_NOT_GRANTED)) {
        kv_orn_log_write(LogLevel::Debug,
                         u"%s: Comparition result tag and the requested tag failed: %d", kReductA,
                         0);
        NoteNotGranted(tag, granted.Get());
    }
    return result;
}

}  // namespace

platform::Result EngineResult(std::int32_t code) {
    return code == engine::SPKI_OK ? platform::kOk : platform::Result::Engine(code);
}

platform::Result CheckAuthorization(Vesk2Context* context, const DExpression* acl,
                                    const DExpression* certificates, const DExpression* key,
                                    const DExpression* tag, const DExpression* validity) {
    return vesk2::platform::CatchExhaustion(
        [&] { return Reduct(context, acl, certificates, key, tag, validity); });
}

platform::Result GrantedTag(Vesk2Context* context, const DExpression* acl,
                            const DExpression* certificates, const DExpression* key,
                            const DExpression* validity, std::string* text) {
    return vesk2::platform::CatchExhaustion([&]() -> platform::Result {
        Ref<SExpression> granted;
        platform::Result r = Reduct(context, acl, certificates, key, nullptr, validity, &granted);
        if (!r.ok()) return r;
        if (!granted) return platform::Result::Library(VESK2_ERR_NOT_AUTHORIZED);
        text->clear();
        SetTagText(*text, granted.Get());
        return platform::kOk;
    });
}

bool TagGranted(const DExpression* requested, const DExpression* granted) {
    return vesk2::platform::CatchExhaustion([&] { return CheckGrant(requested, granted); }).ok();
}

}  // namespace vesk2::stores
