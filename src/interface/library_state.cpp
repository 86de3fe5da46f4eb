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
        auto* context = static_cast<Vesk2Context*>(vesk2::MemAlloc(sizeof(Vesk2Context)));
        if (!context) return VESK2_ERR_MEM_ALLOC;
        context->cryptoHandle = cryptoHandle;
        *out = context;
    }
    KvVesk2::TelemetryClear();
    // The registry locations in the order of their selectors; the first try
    // that finds the module and its entry (or fails otherwise) ends the
    // binding.
    const vesk2::Result bound = vesk2::CatchExhaustion([]() -> vesk2::Result {
        for (std::uint32_t selector : {100u, 0u, 1400u}) {
            std::uint32_t status = KvVesk2::GuardedLoad(selector, &TESSLDelayLoadInit, nullptr);
            if (status != KvVesk2::kLoadModuleMissing && status != KvVesk2::kLoadEntryMissing) {
                return vesk2::kOk;
            }
        }
        return vesk2::Result::Binding(VESK2_ERR_MODULE_NOT_FOUND);
    });
    return KvVesk2::ExportCode(bound);
}

uint32_t Vesk2FreeContext(Vesk2Context* context) {
    vesk2::MemFree(context);
    KvVesk2::TelemetryClear();
    return VESK2_SUCCESS;
}

const char* Vesk2GetTelemetry(void) {
    return KvVesk2::TelemetryWrap();
}
