// The reduction entry point: the object-model inputs are copied into a fresh
// engine context, reduced, and the first entry of the reduced ACL must grant
// the whole requested tag.
#include "stores/reduction.h"

#include <cstring>
#include <new>

#include "engine/engine.h"
#include "logging/log.h"
#include "platform/memory.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "stores/acl_entry.h"

namespace KvVesk2 {

namespace {

namespace Engine = KvVesk2::Engine;

constexpr const char16_t* kReductA = u"KvVesk2::Verify::ReductA";

// An engine context and the copies made in it, all released on scope exit:
// the result first, then the copies (whose texts the result points into),
// then the context.
class EngineSession {
  public:
    EngineSession() = default;
    ~EngineSession() {
        if (!ready_) return;
        if (result) Engine::Release(&context_, result);
        for (Engine::SpkiNode*& copy : copies_) {
            if (copy) Engine::DropEngineCopy(&context_, copy);
        }
        Engine::DestroyContext(&context_);
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    std::int32_t Open(std::uint64_t crypto) {
        std::int32_t result = Engine::CreateContext(&context_);
        if (result != 0) return result;
        ready_ = true;
        context_.crypto = crypto;
        return 0;
    }

    // The engine copy of an expression (a list), kept in slot `slot`.
    std::int32_t Copy(int slot, const DExpression* expression) {
        const auto* list = expression && expression->IsList()
                               ? static_cast<const SExpression*>(expression)
                               : nullptr;
        if (!list) return VESK2_ERR_INVALID_PARAM;
        std::uint8_t* canonical = nullptr;
        std::uint32_t length = 0;
        std::uint32_t code = list->ToCanonical(&canonical, &length);
        if (code != 0) return static_cast<std::int32_t>(code);
        return Engine::ToEngine(&context_, canonical, length, &copies_[slot]);
    }

    Engine::SpkiContext* Context() { return &context_; }
    Engine::SpkiNode* operator[](int slot) const { return copies_[slot]; }

    Engine::SpkiNode* result = nullptr;

  private:
    bool ready_ = false;
    Engine::SpkiContext context_{};
    Engine::SpkiNode* copies_[5] = {};
};

enum Slot { kAcl, kCertificates, kKey, kTag, kValidity };

struct PrintedText {
    std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    ~PrintedText() { vesk2::MemFree(bytes); }
};

// The hint-free canonical encoding of a list, or null with 2 (not a list)
// or 3.
std::uint32_t CanonicalOf(const DExpression* expression, PrintedText* out) {
    if (!expression || !expression->IsList()) return VESK2_ERR_INVALID_PARAM;
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t code = static_cast<const SExpression*>(expression)->ToCanonical(&bytes, &length);
    out->bytes = bytes;
    out->length = length;
    return code;
}

// TagGranted with the lack of memory told apart from a refusal: 0 granted,
// 67 not granted, 3, -129 or 16386 when memory ran out on the way.
std::int32_t CheckGrant(const DExpression* requested, const DExpression* granted) {
    if (!granted || !requested) return VESK2_ERR_NOT_GRANTED;
    // Equal hint-free encodings are what Equals compares (by digest).
    PrintedText a, b;
    std::uint32_t code = CanonicalOf(requested, &a);
    if (code == 0) code = CanonicalOf(granted, &b);
    if (code == VESK2_ERR_MEM_ALLOC) return static_cast<std::int32_t>(code);
    if (code != 0) return VESK2_ERR_NOT_GRANTED;
    if (a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0) return 0;
    EngineSession session;
    std::int32_t result = session.Open(0);
    if (result != 0) return result;
    if ((result = session.Copy(0, requested)) != 0) return result;
    if ((result = session.Copy(1, granted)) != 0) return result;
    session.result = Engine::IntersectLists(session.Context(), session[0], session[1]);
    bool holds = session.result && Engine::CompareLists(session.Context(), session.result,
                                                        session[0]) == Engine::REL_EQUAL;
    // The tag algebra cannot fail; a block it could not get shows in the pool.
    if (session.Context()->pool.exhausted) return Engine::SPKI_ERR_NO_MEM;
    return holds ? 0 : VESK2_ERR_NOT_GRANTED;
}

std::int32_t Reduct(Vesk2Context* context, const DExpression* acl, const DExpression* certificates,
                    const DExpression* key, const DExpression* tag, const DExpression* validity) {
    if (!acl || !certificates || !key) return VESK2_ERR_INVALID_PARAM;
    EngineSession session;
    std::int32_t result = session.Open(context ? context->cryptoHandle : 0);
    if (result != 0) return result;
    if ((result = session.Copy(kAcl, acl)) != 0) return result;
    if ((result = session.Copy(kCertificates, certificates)) != 0) return result;
    if ((result = session.Copy(kKey, key)) != 0) return result;
    if (tag && (result = session.Copy(kTag, tag)) != 0) return result;
    if (validity && (result = session.Copy(kValidity, validity)) != 0) return result;

    result = Engine::Reduce(session.Context(), session[kAcl], session[kCertificates], session[kKey],
                            session[kTag], session[kValidity], &session.result);
    if (result != 0) return result;
    kv_orn_log_write(5, u"%s: Reduction is OK.", kReductA);

    PrintedText printed;
    printed.length = Engine::PrintedLength(session.result);
    if (printed.length > 0xFFFFFFFFu) return VESK2_ERR_MEM_ALLOC;
    printed.bytes =
        static_cast<std::uint8_t*>(vesk2::MemAlloc(printed.length ? printed.length : 1));
    if (!printed.bytes) return VESK2_ERR_MEM_ALLOC;
    std::uint8_t* position = printed.bytes;
    Engine::PrintExpression(session.result, &position);

    static constexpr char kEmptyAcl[] = "(3:acl)";
    const std::size_t compared =
        printed.length < sizeof kEmptyAcl - 1 ? printed.length : sizeof kEmptyAcl - 1;
    if (std::memcmp(printed.bytes, kEmptyAcl, compared) == 0) {
        kv_orn_log_write(5, u"%s: Resulting acl is empty", kReductA);
        return VESK2_ERR_NOT_AUTHORIZED;
    }

    Ref<SExpression> granted;
    std::uint32_t code = GetAclTag(granted.Out(), reinterpret_cast<const char*>(printed.bytes),
                                   static_cast<std::uint32_t>(printed.length), context);
    if (code != 0) return static_cast<std::int32_t>(code);
    result = CheckGrant(tag, granted.Get());
    if (result == VESK2_ERR_NOT_GRANTED) {
        kv_orn_log_write(5, u"%s: Comparition result tag and the requested tag failed: %d",
                         kReductA, 0);
    }
    return result;
}

}  // namespace

std::int32_t CheckAuthorization(Vesk2Context* context, const DExpression* acl,
                                const DExpression* certificates, const DExpression* key,
                                const DExpression* tag, const DExpression* validity) {
    try {
        return Reduct(context, acl, certificates, key, tag, validity);
    } catch (const std::bad_alloc&) {
        return VESK2_ERR_MEM_ALLOC;
    }
}

bool TagGranted(const DExpression* requested, const DExpression* granted) {
    try {
        return CheckGrant(requested, granted) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace KvVesk2
