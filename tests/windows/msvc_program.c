/* SPDX-License-Identifier: Apache-2.0 */
/* A program of the MSVC ABI linked with lld-link against the SDK's
 * vesk2.lib. Debian has no MSVC C runtime (neither its headers nor its
 * libraries), so the program uses none: it declares the one export it
 * calls itself rather than including vesk2.h (which needs the runtime's
 * <stdint.h> and <uchar.h>) and is its own entry point. Its exit status is
 * 0 when vesk2.dll, bound through vesk2.lib, reports EXPECTED_VERSION. */
__declspec(dllimport) unsigned int Vesk2VersionNumber(void);

int Start(void) {
    return Vesk2VersionNumber() == EXPECTED_VERSION ? 0 : 1;
}
