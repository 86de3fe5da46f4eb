// Version exports and the empty entry point that callers use to test that
// the library is bound.
#include "vesk2.h"

uint32_t Vesk2VersionNumber(void) {
    return 10100;
}

const char16_t* Vesk2VersionExtra(void) {
    return u"735";
}

const char* Vesk2VersionExtraA(void) {
    return "735";
}

void Vesk2DoNothing(void) {}
