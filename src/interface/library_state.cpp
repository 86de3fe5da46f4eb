// SPDX-License-Identifier: Apache-2.0
// The exports over the library's process-wide state: the library context,
// the binding of the crypto module and the telemetry record.
#include "base/telemetry.h"
#include "crypto/guarded_load.h"
#include "crypto/tessl.h"
#include "interface/export_guard.h"
#include "platform/memory.h"
#include "vesk2.h"

uint32_t Vesk2Init(Vesk2Context** out, uint64_t cryptoHandle) {
    if (out) {
        auto* context = static_cast<Vesk2Context*>(vesk2::platform::MemAlloc(sizeof(Vesk2Context)));
        if (!context) return VESK2_ERR_MEM_ALLOC;
        context->cryptoHandle = cryptoHandle;
        *out = context;
    }
    vesk2::base::TelemetryClear();
    // The registry locations in the order of their selectors; the first try
    // that finds the module and its entry (or fails otherwise) ends the
    // binding.
    const vesk2::platform::Result bound =
        vesk2::platform::CatchExhaustion([]() -> vesk2::platform::Result {
            for (std::uint32_t selector : {100u, 0u, 1400u}) {
                std::uint32_t status =
                    vesk2::crypto::GuardedLoad(selector, &TESSLDelayLoadInit, nullptr);
                if (status != vesk2::crypto::kLoadModuleMissing &&
                    status != vesk2::crypto::kLoadEntryMissing) {
                    return vesk2::platform::kOk;
                }
            }
            return vesk2::platform::Result::Binding(VESK2_ERR_MODULE_NOT_FOUND);
        });
    return vesk2::api::ExportCode(bound);
}

uint32_t Vesk2FreeContext(Vesk2Context* context) {
    vesk2::platform::MemFree(context);
    vesk2::base::TelemetryClear();
    return VESK2_SUCCESS;
}

const char* Vesk2GetTelemetry(void) {
    return vesk2::base::TelemetryWrap();
}
