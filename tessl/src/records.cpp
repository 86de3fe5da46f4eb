// SPDX-License-Identifier: Apache-2.0
// Key records: the slots' big integers and their loading from bytes.
#include <new>

#include "internal.h"

using namespace tessl;

namespace {

// Creates, fills and frees the heap-allocated big integers that a key record points to. Two
// constant shapes hold the byte offsets of the pointer slots for RSA and DSS records, and the
// exported init and zeroize entries pass theirs to the shared Init or Zeroize. The caller sets the
// record's size field first. Init then hangs a new integer in each used slot,
// tessl_BigIntFromBuffer fills one integer through its slot pointer, and Zeroize frees them and
// clears the kind field that Init wrote.
struct RecordShape {
    uint32_t kind;
    uint32_t size;
    size_t slots[4];
    size_t slotCount;
    size_t unusedSlots[2];  // nulled by init, never allocated
    size_t unusedCount;
};

constexpr RecordShape kRsaShape{TESSL_RECORD_KIND_RSA,
                                TESSL_RSA_RECORD_SIZE,
                                {TESSL_RSA_OFF_MODULUS, TESSL_RSA_OFF_EXPONENT},
                                2,
                                {},
                                0};
constexpr RecordShape kDssShape{
    TESSL_RECORD_KIND_DSS,
    TESSL_DSS_RECORD_SIZE,
    {TESSL_DSS_OFF_P, TESSL_DSS_OFF_Q, TESSL_DSS_OFF_G, TESSL_DSS_OFF_Y},
    4,
    {56, 64},
    2};

void FreeBigInt(BigInt* b) {
    b->value.Clear();
    b->mark = 0;
    delete b;
}

// The size the caller wrote into the record is a lower bound, so a longer record passes. The null
// test comes first because the size is read through the pointer.
uint32_t CheckShape(const RecordShape& shape, uint32_t kind, const void* record) {
    if (!record) return TESSL_ERR_NULL_ARG;
    if (kind != shape.kind) return TESSL_ERR_UNKNOWN_ALGORITHM;
    if (Load32(record, TESSL_RECORD_OFF_SIZE) < shape.size) return TESSL_ERR_BAD_RECORD;
    return TESSL_OK;
}

uint32_t Init(const RecordShape& shape, uint32_t kind, void* record) {
    if (uint32_t rc = CheckShape(shape, kind, record)) return rc;
    // All integers are made before the record is written. If the third allocation fails, the first
    // two are freed and the record stays as it was.
    BigInt* made[4] = {};
    for (size_t i = 0; i < shape.slotCount; ++i) {
        made[i] = new (std::nothrow) BigInt;
        if (!made[i]) {
            for (size_t j = 0; j < i; ++j) FreeBigInt(made[j]);
            return TESSL_ERR_NO_MEMORY;
        }
    }
    Store32(record, TESSL_RECORD_OFF_KIND, shape.kind);
    Store32(record,
            shape.kind == TESSL_RECORD_KIND_RSA ? TESSL_RSA_OFF_KEY_BITS : TESSL_DSS_OFF_KEY_BITS,
            0);
    // Earlier slot values are overwritten unread, so a filled record must go through Zeroize
    // before another Init.
    for (size_t i = 0; i < shape.slotCount; ++i) StorePtr(record, shape.slots[i], made[i]);
    for (size_t i = 0; i < shape.unusedCount; ++i) StorePtr(record, shape.unusedSlots[i], nullptr);
    return TESSL_OK;
}

uint32_t Zeroize(const RecordShape& shape, uint32_t kind, void* record) {
    if (uint32_t rc = CheckShape(shape, kind, record)) return rc;
    // A record that init never filled (or that was zeroized) holds nothing
    // of ours.
    if (Load32(record, TESSL_RECORD_OFF_KIND) != shape.kind) return TESSL_OK;
    uint32_t result = TESSL_OK;
    for (size_t i = 0; i < shape.slotCount; ++i) {
        void* slot = LoadPtr(record, shape.slots[i]);
        if (!slot) continue;
        if (BigInt* b = AsBigInt(slot)) {
            FreeBigInt(b);
        } else {
            // The loop goes on after a foreign pointer, so the remaining integers are still freed,
            // and the error is returned at the end.
            result = TESSL_ERR_BAD_RECORD;  // not ours: leave it alone
        }
        // Foreign pointers are nulled here too, so the record keeps no pointer that a later call
        // could follow.
        StorePtr(record, shape.slots[i], nullptr);
    }
    Store32(record,
            shape.kind == TESSL_RECORD_KIND_RSA ? TESSL_RSA_OFF_KEY_BITS : TESSL_DSS_OFF_KEY_BITS,
            0);
    // With the kind cleared, a second Zeroize returns TESSL_OK before it looks at the slots.
    Store32(record, TESSL_RECORD_OFF_KIND, 0);
    return result;
}

}  // namespace

TESSL_EXPORT uint32_t tessl_RSAKeyStructInit(uint32_t kind, void* record) {
    return Init(kRsaShape, kind, record);
}

TESSL_EXPORT uint32_t tessl_RSAKeyStructZeroize(uint32_t kind, void* record) {
    return Zeroize(kRsaShape, kind, record);
}

TESSL_EXPORT uint32_t tessl_DSSKeyStructInit(uint32_t kind, void* record) {
    return Init(kDssShape, kind, record);
}

TESSL_EXPORT uint32_t tessl_DSSKeyStructZeroize(uint32_t kind, void* record) {
    return Zeroize(kDssShape, kind, record);
}

TESSL_EXPORT uint32_t tessl_BigIntFromBuffer(void* slot, const void* bytes, const uint32_t* length,
                                             uint32_t, const void*, uint64_t) {
    // Null bytes with a length of 0 pass this test; on a valid slot they end as
    // TESSL_ERR_BAD_LENGTH below.
    if (!slot || !length || (!bytes && *length > 0)) return TESSL_ERR_NULL_ARG;
    BigInt* b = AsBigInt(slot);
    if (!b) return TESSL_ERR_BAD_RECORD;
    if (*length == 0 || *length > 4096) return TESSL_ERR_BAD_LENGTH;
    if (!b->value.Assign(static_cast<const uint8_t*>(bytes), *length)) return TESSL_ERR_NO_MEMORY;
    return TESSL_OK;
}
