// SPDX-License-Identifier: Apache-2.0
// Named mutexes of the system: CreateMutexW with an SDDL descriptor,
// WaitForSingleObject, ReleaseMutex. The handle is kept in the pointer of
// NamedMutex. An abandoned mutex (its owner ended holding it) is reported
// as such and counts as acquired.
#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/text.h"
#include "platform/windows/security_attributes.h"
#include "platform/windows/wide.h"

namespace vesk2::platform {
namespace {

HANDLE Handle(NamedMutex::Shared* shared) {
    return reinterpret_cast<HANDLE>(shared);
}

// The kernel object's name: the namespace prefix ("Global\", "Local\") as
// it is, every later '\' (which would name another namespace) and '/' made
// '_'.
std::wstring KernelName(std::u16string_view name) {
    std::wstring out(name.begin(), name.end());
    std::size_t start = 0;
    for (std::wstring_view prefix : {L"Global\\", L"Local\\"}) {
        if (out.compare(0, prefix.size(), prefix) == 0) start = prefix.size();
    }
    for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] == L'\\' || out[i] == L'/') out[i] = L'_';
    }
    return out;
}

}  // namespace

NamedMutex::~NamedMutex() {
    if (shared_) {
        win::KeepLastError keep;
        CloseHandle(Handle(shared_));
    }
}

bool NamedMutex::Open(std::u16string_view name, int* error, const char16_t* sddl) {
    win::KeepLastError keep;
    if (shared_) return true;
    std::wstring kernelName;
    try {
        kernelName = KernelName(name);
    } catch (...) {
        if (error) *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    HANDLE mutex = nullptr;
    if (sddl) {
        win::SecurityAttributes attributes(sddl);
        mutex = CreateMutexW(attributes.Get(), FALSE, kernelName.c_str());
    } else {
        mutex = CreateMutexW(nullptr, FALSE, kernelName.c_str());
    }
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) {
        mutex = OpenMutexW(SYNCHRONIZE, FALSE, kernelName.c_str());
    }
    if (!mutex) {
        if (error) *error = int(GetLastError());
        return false;
    }
    shared_ = reinterpret_cast<Shared*>(mutex);
    return true;
}

MutexWait NamedMutex::Wait(std::uint32_t milliseconds) {
    if (!shared_) return MutexWait::Failed;
    win::KeepLastError keep;
    switch (WaitForSingleObject(Handle(shared_), milliseconds)) {
        case WAIT_OBJECT_0:
            return MutexWait::Acquired;
        case WAIT_ABANDONED:
            return MutexWait::Abandoned;
        case WAIT_TIMEOUT:
            return MutexWait::Timeout;
        default:
            return MutexWait::Failed;
    }
}

void NamedMutex::Release() {
    if (!shared_) return;
    win::KeepLastError keep;
    ReleaseMutex(Handle(shared_));
}

std::string NamedMutex::ObjectName(std::u16string_view name) {
    std::wstring kernel = KernelName(name);
    return ToUtf8(std::u16string_view(win::U(kernel.c_str()), kernel.size()));
}

// Kernel objects go away with their last handle: nothing to remove.
void NamedMutex::Remove(std::u16string_view) {}

}  // namespace vesk2::platform
