// SPDX-License-Identifier: Apache-2.0
#include "platform/security.h"

#include <unistd.h>

namespace vesk2::platform {

// Knows two descriptors by their exact text. Any other spelling, even one of equal meaning,
// returns false and leaves *modes unchanged.
bool SecurityModesFromSddl(std::u16string_view sddl, SecurityModes* modes) {
    if (sddl == u"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGX;;;AU)") {
        *modes = {0755, 0644};
        return true;
    }
    if (sddl == u"D:(A;;GA;;;SY)(A;;GA;;;BA)") {
        *modes = {0700, 0600};
        return true;
    }
    return false;
}

bool IsAdministrator() {
    // The effective id decides, so a set-user-id root program counts as administrator.
    return geteuid() == 0;
}

// Linux has no integrity levels.
bool IsLowIntegrity() {
    return false;
}

}  // namespace vesk2::platform
