// SPDX-License-Identifier: Apache-2.0
// Critical sections on Linux: a recursive mutex in the section's storage.
#include "platform/critical_section.h"

#include <mutex>
#include <new>

namespace vesk2::platform {
namespace {

std::recursive_mutex& Mutex(unsigned char* storage) {
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}

}  // namespace

static_assert(sizeof(std::recursive_mutex) <= 40 && alignof(std::recursive_mutex) <= 8);

CriticalSection::CriticalSection() {
    new (storage_) std::recursive_mutex;
}

CriticalSection::~CriticalSection() {
    Mutex(storage_).~recursive_mutex();
}

void CriticalSection::Enter() {
    Mutex(storage_).lock();
}

void CriticalSection::Leave() {
    Mutex(storage_).unlock();
}

}  // namespace vesk2::platform
