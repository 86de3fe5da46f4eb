// SPDX-License-Identifier: Apache-2.0
// The crypto calls of src/crypto/tessl.h for the Windows test program:
// tessl64.dll is loaded from the program's folder at the first call and
// each entry resolved by name once; a missing module or entry gives the
// binding results of tessl.h.
#include <windows.h>

#include <string>

#include "crypto/tessl.h"

namespace {

// Forwards crypto calls to a DLL that is loaded at run time, so the test program starts even when
// the DLL is absent. Each forwarding function looks up its entry on its first call and keeps the
// pointer in a static of its own; the lookup in turn loads the module on first need. A null
// pointer makes the function return a binding result instead of calling, and asking for the module
// again tells an absent DLL from an absent export.
HMODULE Module() {
    // The initialiser of a local static runs once, even with several threads calling. A failed
    // load is kept too: the null handle stays for the life of the process and no later call tries
    // again.
    static const HMODULE module = [] {
        std::wstring path(MAX_PATH, L'\0');
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        path.resize(n);
        // Keeps the folder with its backslash, so that "C:\t\run.exe" becomes "C:\t\" and the DLL
        // name can be appended directly.
        path.erase(path.find_last_of(L'\\') + 1);
        return LoadLibraryW((path + L"tessl64.dll").c_str());
    }();
    return module;
}

// Gives null both when the module did not load and when it has no export of that name; the caller
// has to tell the two apart. Pointer must be the true function type of the entry, as the cast
// through void* checks nothing.
template <class Pointer>
Pointer Resolve(const char* name) {
    HMODULE module = Module();
    return module ? reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

// Params and Args carry their own parentheses, which lets a list with commas pass as one macro
// argument. For tessl_HashFree the body ends in "return entry (handle, ctx);" and #Name gives the
// string "tessl_HashFree" to look up, so the function must be spelled exactly like the export.
#define TESSL_FORWARD(Name, PointerType, Params, Args)                                      \
    std::uint32_t Name Params {                                                             \
        static const PointerType entry = Resolve<PointerType>(#Name);                       \
        if (!entry) return Module() ? TESSL_BIND_ENTRY_MISSING : TESSL_BIND_MODULE_MISSING; \
        return entry Args;                                                                  \
    }

// Args must repeat the names of Params in the same order, since two neighbouring parameters of one
// type could be swapped without a compile error. Entries of the same shape share a pointer type,
// as the four record init and zeroize entries do; only the name then selects the export.
TESSL_FORWARD(TESSLDelayLoadInit, tessl_DelayLoadInit_fn, (), ())
TESSL_FORWARD(tessl_HashAlloc, tessl_HashAlloc_fn,
              (void** handle, std::uint32_t algorithm, std::uint64_t ctx), (handle, algorithm, ctx))
TESSL_FORWARD(tessl_HashUpdate, tessl_HashUpdate_fn,
              (void* handle, const void* bytes, std::uint32_t length, std::uint64_t ctx),
              (handle, bytes, length, ctx))
TESSL_FORWARD(tessl_HashFinal, tessl_HashFinal_fn,
              (void* handle, std::uint8_t* output, std::uint64_t ctx), (handle, output, ctx))
TESSL_FORWARD(tessl_HashFree, tessl_HashFree_fn, (void* handle, std::uint64_t ctx), (handle, ctx))
TESSL_FORWARD(tessl_HashInfo, tessl_HashInfo_fn, (std::uint32_t algorithm, void* info),
              (algorithm, info))
TESSL_FORWARD(tessl_RSAKeyStructInit, tessl_KeyStruct_fn, (std::uint32_t kind, void* record),
              (kind, record))
TESSL_FORWARD(tessl_RSAKeyStructZeroize, tessl_KeyStruct_fn, (std::uint32_t kind, void* record),
              (kind, record))
TESSL_FORWARD(tessl_DSSKeyStructInit, tessl_KeyStruct_fn, (std::uint32_t kind, void* record),
              (kind, record))
TESSL_FORWARD(tessl_DSSKeyStructZeroize, tessl_KeyStruct_fn, (std::uint32_t kind, void* record),
              (kind, record))
TESSL_FORWARD(tessl_BigIntFromBuffer, tessl_BigIntFromBuffer_fn,
              (void* slot, const void* bytes, const std::uint32_t* length, std::uint32_t reserved1,
               const void* reserved2, std::uint64_t reserved3),
              (slot, bytes, length, reserved1, reserved2, reserved3))
TESSL_FORWARD(tessl_PublicKeyDefine, tessl_PublicKeyDefine_fn,
              (void** key, std::uint32_t type, std::uint32_t kind, const void* record,
               const void* reserved, std::uint64_t ctx),
              (key, type, kind, record, reserved, ctx))
TESSL_FORWARD(tessl_PublicKeyGetData, tessl_PublicKeyGetData_fn,
              (void* key, std::uint32_t kind, void* record, std::uint64_t ctx),
              (key, kind, record, ctx))
TESSL_FORWARD(tessl_PublicKeyVerifySignature, tessl_PublicKeyVerifySignature_fn,
              (void* key, std::uint32_t scheme, const void* params, const std::uint8_t* digest,
               std::uint32_t digest_length, const std::uint8_t* signature,
               std::uint32_t signature_length, std::uint32_t* verdict, std::uint64_t ctx),
              (key, scheme, params, digest, digest_length, signature, signature_length, verdict,
               ctx))
TESSL_FORWARD(tessl_PublicKeyExport, tessl_PublicKeyExport_fn,
              (void* key, std::uint32_t reserved1, const void* reserved2, std::uint8_t* buffer,
               std::uint32_t* length, std::uint64_t ctx),
              (key, reserved1, reserved2, buffer, length, ctx))
TESSL_FORWARD(tessl_PublicKeyFree, tessl_PublicKeyFree_fn, (void* key, std::uint64_t ctx),
              (key, ctx))
TESSL_FORWARD(tessl_GetBase64Length, tessl_GetBase64Length_fn,
              (std::uint32_t input_length, std::uint32_t* output_length, std::uint32_t reserved1,
               const void* reserved2),
              (input_length, output_length, reserved1, reserved2))
TESSL_FORWARD(tessl_EncodeBase64, tessl_EncodeBase64_fn,
              (const void* input, std::uint32_t input_length, char* output,
               std::uint32_t* output_length, std::uint32_t reserved1, const void* reserved2),
              (input, input_length, output, output_length, reserved1, reserved2))
