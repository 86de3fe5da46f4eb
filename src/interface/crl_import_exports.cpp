// SPDX-License-Identifier: Apache-2.0
// Importing a folder of revocation lists into the store: every sequence
// that verifies and outlasts the stored one of its tag replaces it.
#include "interface/export_guard.h"
#include "interface/narrow_argument.h"
#include "stores/crl_sequence.h"
#include "vesk2.h"

uint32_t Vesk2CrlImport(const char16_t* folder, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount(
        [&] { return vesk2::stores::ImportCrls(folder, context); });
}

uint32_t Vesk2CrlImportA(const char* folder, Vesk2Context* context) {
    return vesk2::api::GuardThreadAccount([&] {
        vesk2::api::NarrowArgument wide(folder);
        if (wide.failed()) return vesk2::platform::Result::Library(VESK2_ERR_MEM_ALLOC);
        return vesk2::stores::ImportCrls(wide.get(), context);
    });
}

uint32_t Vesk2ImportCrls(const char16_t* folder) {
    return Vesk2CrlImport(folder, nullptr);
}

uint32_t Vesk2ImportCrlsA(const char* folder) {
    return Vesk2CrlImportA(folder, nullptr);
}
