// The exports over the library's process-wide state: the library context and
// the telemetry record.
#include "platform/memory.h"
#include "stores/telemetry.h"
#include "vesk2.h"

uint32_t Vesk2FreeContext(Vesk2Context* context) {
    vesk2::MemFree(context);
    KvVesk2::TelemetryClear();
    return 0;
}

const char* Vesk2GetTelemetry(void) {
    return KvVesk2::TelemetryWrap();
}
