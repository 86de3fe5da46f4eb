// SPDX-License-Identifier: Apache-2.0
// Version exports and the empty entry point that callers use to test that
// the library is bound.
#include "vesk2.h"

// The build gives the project's version as one number (src/CMakeLists.txt).
uint32_t Vesk2VersionNumber(void) {
    return VESK2_VERSION_NUMBER;
}

const char16_t* Vesk2VersionExtra(void) {
    return u"735";
}

const char* Vesk2VersionExtraA(void) {
    return "735";
}

void Vesk2DoNothing(void) {}
