// Keeps exceptions from crossing an export: the body runs inside a handler
// that turns running out of memory (the only exception the library's code
// raises, from operator new) into the export's memory result.
#pragma once

#include <cstdint>
#include <new>

#include "vesk2.h"

namespace KvVesk2 {

template <class Body>
std::uint32_t GuardCode(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return VESK2_ERR_MEM_ALLOC;
    }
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
