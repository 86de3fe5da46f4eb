// Keeps exceptions from crossing an export: the body runs inside a handler
// that turns running out of memory (the only exception the library's code
// raises, from operator new) into the export's memory result. An allocation
// that failed anywhere in the body also gives the memory result: a part
// that could not be made (a list passed over, an entry not imported) must
// not decide the outcome.
#pragma once

#include <cstdint>
#include <new>

#include "platform/memory.h"
#include "vesk2.h"

namespace KvVesk2 {

template <class Body>
std::uint32_t GuardCode(Body&& body) noexcept {
    const std::uint64_t failures = vesk2::MemFailuresOnThread();
    std::uint32_t result;
    try {
        result = body();
    } catch (...) {
        return VESK2_ERR_MEM_ALLOC;
    }
    return vesk2::MemFailuresOnThread() != failures ? std::uint32_t{VESK2_ERR_MEM_ALLOC} : result;
}

// For exports without a result code: the failure is dropped.
template <class Body>
void GuardVoid(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace KvVesk2
