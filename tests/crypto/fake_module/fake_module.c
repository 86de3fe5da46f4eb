/* SPDX-License-Identifier: Apache-2.0 */
/* A stand-in crypto module that has one entry only and lacks the rest,
 * TESSLDelayLoadInit among them. */
#include <stdint.h>

__attribute__((visibility("default"))) uint32_t tessl_GetBase64Length(uint32_t input_length,
                                                                      uint32_t* output_length,
                                                                      uint32_t reserved1,
                                                                      const void* reserved2) {
    (void)reserved1;
    (void)reserved2;
    *output_length = input_length + 1000; /* tells the fake apart from the real module */
    return 0;
}
