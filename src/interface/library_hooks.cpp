// SPDX-License-Identifier: Apache-2.0
// What the shared library does when it is loaded and unloaded (the
// platform's library_attach.cpp calls these): loading registers the library
// with the logger (lazy open, so nothing is written, and on Windows no other
// module is loaded under the loader lock, until the first message);
// unloading destroys the logger, which writes its closing banner.
#include "logging/log.h"
#include "platform/library_attach.h"

namespace vesk2::platform {

void OnLibraryAttach() {
    kv_orn_log_init(u"vesk2", u"vesk2-64", 4, 4);
}

void OnLibraryDetach() {
    kv_orn_log_shutdown();
}

}  // namespace vesk2::platform
