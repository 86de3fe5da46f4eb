// SPDX-License-Identifier: Apache-2.0
// Load and unload hooks of the shared library: loading registers the
// library with the logger (lazy open, so nothing is written until the first
// message), unloading destroys the logger, which writes its closing banner.
#include "logging/log.h"

namespace {

__attribute__((constructor)) void AttachToProcess() {
    kv_orn_log_init(u"vesk2", u"vesk2-64", 4, 4);
}

__attribute__((destructor)) void DetachFromProcess() {
    kv_orn_log_shutdown();
}

}  // namespace
