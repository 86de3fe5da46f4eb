/* SPDX-License-Identifier: Apache-2.0 */
/* Reads a certificate file, prints its certificates and verifies the chain
 * for the first certificate's own tag at the present time; optionally reads
 * and verifies a revocation list as well.
 *
 *   cc check_cert.c $(pkg-config --cflags --libs vesk2) -o check_cert
 *   VESK2_HOME=DIR VESK2_GLOBAL=DIR ./check_cert CERT [CRL]
 *
 * CERT is a bare name in the home store (VESK2_HOME/cert/CERT.cert) or a
 * path; CRL a bare name in the global store (VESK2_GLOBAL/cert/CRL.crl) or a
 * path. The trusted ACL entries lie in VESK2_GLOBAL/acl.
 */
#define _POSIX_C_SOURCE 200809L /* gmtime_r */
#include <stdio.h>
#include <time.h>
#include <vesk2.h>

/* Message texts are static UTF-16; convert a copy for printing. */
static void print_result(const char* what, uint32_t rc) {
    char* message = Vesk2WideToAscii(Vesk2ErrorMessage((int32_t)rc), 0xFFFFFFFFu, NULL);
    printf("%s: %u %s\n", what, rc, message ? message : "");
    Vesk2Free(message);
}

static void print_time(const char* label, int64_t seconds) {
    char text[32] = "-";
    if (seconds != 0) {
        time_t t = (time_t)seconds;
        struct tm tm;
        if (gmtime_r(&t, &tm)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    }
    printf("  %s %s\n", label, text);
}

static uint32_t check_crl(const char* path, Vesk2Context* ctx, int64_t now) {
    Vesk2CrlRecord* crl = NULL;
    uint32_t rc = Vesk2CrlReadA(&crl, path, ctx);
    if (rc != 0) {
        print_result("crl read", rc);
        return rc;
    }
    printf("revocation list %s\n", crl->tag ? crl->tag : "(no tag)");
    print_time("not before:", crl->notBefore);
    print_time("not after: ", crl->notAfter);
    /* NULL tag: any tag; both times given: the list must be valid now. */
    rc = Vesk2CrlVerify(crl, NULL, now, now);
    print_result("crl verify", rc);
    Vesk2CrlFree(crl); /* releases the record's reference to the list */
    return rc;
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s CERT [CRL]\n", argv[0]);
        return 2;
    }
    /* Optional: binds the crypto module now (else at its first use) and
     * makes a context. The context exists even when the result is 126. */
    Vesk2Context* ctx = NULL;
    uint32_t rc = Vesk2Init(&ctx, 0);
    if (rc != 0) {
        print_result("init", rc);
        Vesk2FreeContext(ctx);
        return 1;
    }
    const int64_t now = (int64_t)time(NULL);

    Vesk2CertRecord* first = NULL;
    rc = Vesk2CertReadCtxA(&first, argv[1], ctx);
    if (rc != 0 || first == NULL) {
        print_result("cert read", rc != 0 ? rc : VESK2_ERR_INVALID_SEQUENCE);
        Vesk2FreeContext(ctx);
        return 1;
    }
    int index = 1;
    for (const Vesk2CertRecord* r = first; r; r = r->next, ++index) {
        printf("certificate %d: tag %s, owner %s%s\n", index, r->tag ? r->tag : "-",
               r->owner ? r->owner : "-", r->propagate ? ", may delegate" : "");
        print_time("not before:", r->notBefore);
        print_time("not after: ", r->notAfter);
    }
    /* A record's tag text can be passed back unchanged. */
    rc = Vesk2CertVerify(first, first->tag ? first->tag : "", now, now);
    print_result("cert verify", rc);
    Vesk2CertFree(first); /* once, on the first record: frees the whole list */

    if (rc == 0 && argc == 3) rc = check_crl(argv[2], ctx, now);
    Vesk2FreeContext(ctx);
    return rc == 0 ? 0 : 1;
}
