// SPDX-License-Identifier: Apache-2.0
#include "sexp/expression.h"

#include <cstring>
#include <new>

#include "platform/memory.h"
#include "sexp/crypto_calls.h"

namespace vesk2::sexp {
namespace {

// Objects whose count fell below 1 while another destruction was running on
// this thread. Destroying a list releases its elements; queuing them here
// instead of destroying them at once keeps the call stack flat for trees of
// any depth.
thread_local DExpression* t_doomed = nullptr;
thread_local bool t_destroying = false;

}  // namespace

DExpression::~DExpression() = default;

// Only the outermost call on a thread runs the loop. Dropping the last reference to a list deletes
// it, its elements come back here, are queued and return at once, and the loop then deletes them
// one by one.
void DExpression::Release() {
    if (--refCount_ >= 1) return;
    nextDoomed_ = t_doomed;
    t_doomed = this;
    if (t_destroying) return;
    t_destroying = true;
    while (DExpression* object = t_doomed) {
        // The link is read before the delete, because it lives inside the object and the
        // destructor may put new objects at the head of the queue.
        t_doomed = object->nextDoomed_;
        delete object;
    }
    t_destroying = false;
}

platform::Result DExpression::Digest(std::uint32_t algorithm, bool omitHints, std::uint8_t** digest,
                                     std::uint32_t* length) const {
    if (!digest || !length) return VESK2_ERR_INVALID_PARAM;
    *digest = nullptr;
    *length = 0;
    std::uint64_t ctx = CryptoHandle();
    HashHandle hash = nullptr;
    platform::Result code = crypto::HashOpen(&hash, algorithm, ctx);
    if (!code.ok()) return code;
    std::uint32_t size = 0;
    std::uint8_t* out = nullptr;
    code = HashInto(hash, omitHints);
    if (code.ok()) code = crypto::HashLength(algorithm, &size);
    if (code.ok()) {
        out = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(size));
        if (!out) code = VESK2_ERR_MEM_ALLOC;
    }
    if (code.ok()) code = crypto::HashFinish(hash, out, ctx);
    crypto::HashClose(hash, ctx);
    if (!code.ok()) {
        vesk2::platform::MemFree(out);
        return code;
    }
    *digest = out;
    *length = size;
    return platform::kOk;
}

bool DExpression::Equals(const DExpression* other) const {
    if (!other) return false;
    std::uint8_t* mine = nullptr;
    std::uint8_t* theirs = nullptr;
    std::uint32_t mineLength = 0, theirLength = 0;
    platform::Result code = Digest(kHashSha256, true, &mine, &mineLength);
    if (code.ok()) code = other->Digest(kHashSha256, true, &theirs, &theirLength);
    const bool equal =
        code.ok() && mineLength == theirLength && std::memcmp(mine, theirs, mineLength) == 0;
    vesk2::platform::MemFree(mine);
    vesk2::platform::MemFree(theirs);
    if (code.IsMemory()) throw std::bad_alloc();
    return equal;
}

}  // namespace vesk2::sexp
