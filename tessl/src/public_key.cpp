// SPDX-License-Identifier: Apache-2.0
// Public keys: made from a filled record, described back into one, exported
// as a DER SubjectPublicKeyInfo.
#include <new>

#include "der.h"
#include "internal.h"

using namespace tessl;

namespace {

// Turns records with integer slots into public keys, and keys back into records or DER. Define
// checks the type, the kind and the record's header, then the integers, and copies them into a new
// Key from which the back-end builds its own. Describing and exporting read those copies, so the
// caller may change or free its integers once the key is made. Each call on an existing key first
// checks the handle's mark.
constexpr std::size_t kMinRsaBits = 512;

// Checks the RSA integers: an odd modulus of a sensible size and an odd
// exponent between 3 and the modulus.
bool RsaValuesUsable(const Integer& n, const Integer& e) {
    std::size_t bits = n.Bits();
    if (bits < kMinRsaBits || bits > kMaxKeyBits || !n.IsOdd()) return false;
    // Zero is not odd, so ruling out one leaves 3 as the smallest exponent; the common 65537
    // passes.
    return e.IsOdd() && !e.IsOne() && Compare(e, n) < 0;
}

// Checks the DSA integers: sizes, odd p and q, 1 < g < p, 1 < y < p. That
// q divides p - 1 is checked by the back-end.
bool DsaValuesUsable(const Integer& p, const Integer& q, const Integer& g, const Integer& y) {
    std::size_t pBits = p.Bits(), qBits = q.Bits();
    // A 1024-bit p with a 160-bit q passes, while a q as long as p does not.
    if (pBits < kMinRsaBits || pBits > kMaxKeyBits || qBits < 160 || qBits >= pBits) return false;
    if (!p.IsOdd() || !q.IsOdd()) return false;
    // Powers of 0 or 1 never leave that value, so such a g generates no useful group.
    if (g.IsZero() || g.IsOne() || Compare(g, p) >= 0) return false;
    if (y.IsZero() || y.IsOne() || Compare(y, p) >= 0) return false;
    return true;
}

// The record kind that goes with a key type.
uint32_t KindOf(uint32_t type) {
    // Whatever is not RSA counts as DSA here, so a type from the caller has to be checked before
    // this is relied on.
    return type == TESSL_KEY_TYPE_RSA ? TESSL_RECORD_KIND_RSA : TESSL_RECORD_KIND_DSS;
}

uint32_t RecordSize(uint32_t kind) {
    return kind == TESSL_RECORD_KIND_RSA ? TESSL_RSA_RECORD_SIZE : TESSL_DSS_RECORD_SIZE;
}

// Also works on a half-made key: KeyClose accepts a null state, and the Integer destructors wipe
// whatever was already copied.
void DestroyKey(Key* key) {
    backend::KeyClose(key->state);
    key->mark = 0;
    delete key;
}

// An empty or foreign slot is a bad record, while integers that are present but out of range are a
// bad key. On failure the key may be partly filled, and the caller destroys it.
uint32_t DefineRsa(const void* record, Key* key) {
    const Integer* n = SlotValue(record, TESSL_RSA_OFF_MODULUS);
    const Integer* e = SlotValue(record, TESSL_RSA_OFF_EXPONENT);
    if (!n || !e) return TESSL_ERR_BAD_RECORD;
    if (!RsaValuesUsable(*n, *e)) return TESSL_ERR_BAD_KEY;
    if (!key->n.Assign(*n) || !key->e.Assign(*e)) return TESSL_ERR_NO_MEMORY;
    return backend::MakeRsaKey(key->n, key->e, &key->state);
}

uint32_t DefineDsa(const void* record, Key* key) {
    const Integer* p = SlotValue(record, TESSL_DSS_OFF_P);
    const Integer* q = SlotValue(record, TESSL_DSS_OFF_Q);
    const Integer* g = SlotValue(record, TESSL_DSS_OFF_G);
    const Integer* y = SlotValue(record, TESSL_DSS_OFF_Y);
    if (!p || !q || !g || !y) return TESSL_ERR_BAD_RECORD;
    if (!DsaValuesUsable(*p, *q, *g, *y)) return TESSL_ERR_BAD_KEY;
    // The back-end is given these copies, so its key and the stored integers hold the same values.
    if (!key->p.Assign(*p) || !key->q.Assign(*q) || !key->g.Assign(*g) || !key->y.Assign(*y)) {
        return TESSL_ERR_NO_MEMORY;
    }
    return backend::MakeDsaKey(key->p, key->q, key->g, key->y, &key->state);
}

// Copies a key integer into a record slot when the slot holds one of ours.
uint32_t FillSlot(const Integer& value, void* record, size_t offset) {
    BigInt* slot = AsBigInt(LoadPtr(record, offset));
    // An empty slot counts as success, so a caller can ask for just some of the integers by
    // filling only their slots.
    if (!slot) return TESSL_OK;
    return slot->value.Assign(value) ? TESSL_OK : TESSL_ERR_NO_MEMORY;
}

}  // namespace

TESSL_EXPORT uint32_t tessl_PublicKeyDefine(void** key, uint32_t type, uint32_t kind,
                                            const void* record, const void*, uint64_t) {
    if (!key) return TESSL_ERR_NULL_ARG;
    *key = nullptr;
    if (!record) return TESSL_ERR_NULL_ARG;
    // The type is tested before KindOf is used, because KindOf would map an unknown type to the
    // DSS kind.
    if ((type != TESSL_KEY_TYPE_RSA && type != TESSL_KEY_TYPE_DSA) || kind != KindOf(type)) {
        return TESSL_ERR_UNKNOWN_ALGORITHM;
    }
    // The caller states the record's size in its header; a larger one is accepted. This must come
    // before any slot is read, as the slots lie within that size.
    if (Load32(record, TESSL_RECORD_OFF_SIZE) < RecordSize(kind) ||
        Load32(record, TESSL_RECORD_OFF_KIND) != kind) {
        return TESSL_ERR_BAD_RECORD;
    }
    auto* made = new (std::nothrow) Key;
    if (!made) return TESSL_ERR_NO_MEMORY;
    made->type = type;
    uint32_t rc = type == TESSL_KEY_TYPE_RSA ? DefineRsa(record, made) : DefineDsa(record, made);
    if (rc != TESSL_OK) {
        DestroyKey(made);
        return rc;
    }
    *key = made;
    return TESSL_OK;
}

// The caller sets the record's size and kind and puts integer objects in the slots it wants
// filled. Copying stops at the first failure, so earlier slots may already hold new values.
TESSL_EXPORT uint32_t tessl_PublicKeyGetData(void* key, uint32_t kind, void* record, uint64_t) {
    if (!key || !record) return TESSL_ERR_NULL_ARG;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    if (kind != KindOf(k->type)) return TESSL_ERR_UNKNOWN_ALGORITHM;
    if (Load32(record, TESSL_RECORD_OFF_SIZE) < RecordSize(kind) ||
        Load32(record, TESSL_RECORD_OFF_KIND) != kind) {
        return TESSL_ERR_BAD_RECORD;
    }
    uint32_t rc;
    if (k->type == TESSL_KEY_TYPE_RSA) {
        Store32(record, TESSL_RSA_OFF_KEY_BITS, static_cast<uint32_t>(k->n.Bits()));
        rc = FillSlot(k->n, record, TESSL_RSA_OFF_MODULUS);
        if (!rc) rc = FillSlot(k->e, record, TESSL_RSA_OFF_EXPONENT);
    } else {
        // A DSA key's size is that of p, not q.
        Store32(record, TESSL_DSS_OFF_KEY_BITS, static_cast<uint32_t>(k->p.Bits()));
        rc = FillSlot(k->p, record, TESSL_DSS_OFF_P);
        if (!rc) rc = FillSlot(k->q, record, TESSL_DSS_OFF_Q);
        if (!rc) rc = FillSlot(k->g, record, TESSL_DSS_OFF_G);
        if (!rc) rc = FillSlot(k->y, record, TESSL_DSS_OFF_Y);
    }
    return rc;
}

TESSL_EXPORT uint32_t tessl_PublicKeyExport(void* key, uint32_t, const void*, uint8_t* buffer,
                                            uint32_t* length, uint64_t) {
    if (!key || !length) return TESSL_ERR_NULL_ARG;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    // Integers of at most 4096 bytes each keep the length far below 2^32.
    const auto needed = static_cast<uint32_t>(SpkiLength(*k));
    // A call with a null buffer is the way to ask for the length; the caller then allocates that
    // much and calls again.
    if (!buffer || *length < needed) {
        *length = needed;
        return TESSL_ERR_BUFFER_TOO_SMALL;
    }
    // WriteSpki does no bounds check of its own and relies on the test above.
    WriteSpki(*k, buffer);
    *length = needed;
    return TESSL_OK;
}

// Freeing null succeeds, so callers can free a key that was never made.
TESSL_EXPORT uint32_t tessl_PublicKeyFree(void* key, uint64_t) {
    if (!key) return TESSL_OK;
    Key* k = AsKey(key);
    if (!k) return TESSL_ERR_BAD_RECORD;
    DestroyKey(k);
    return TESSL_OK;
}
