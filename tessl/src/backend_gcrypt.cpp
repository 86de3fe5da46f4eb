// SPDX-License-Identifier: Apache-2.0
// The back-end on libgcrypt (1.10).
#include <gcrypt.h>

#include <cstring>
#include <new>

#include "backend.h"
#include "integer.h"
#include "tessl64.h"

namespace tessl::backend {

// Runs the module's digests, the RSA public operation and DSA verification on libgcrypt. HashOpen
// and the two key makers pass through Ready first, so the library is set up before a state or key
// exists; the other calls rely on having been given one of these. Input bytes become MPIs through
// Scan, and the small holders Mpi and Sexp release them on every early return. A finished key
// takes its values out of the holders and owns them until KeyClose.
struct HashState {
    gcry_md_hd_t md;
    // Kept because HashFinal needs it both to read the digest and to know its length.
    int algorithm;
};

// One type serves both kinds of key: an RSA key fills `n` and `e`, a DSA key only `dsa`. The rest
// stays null, which libgcrypt's release functions accept, so KeyClose need not know the kind.
struct KeyState {
    gcry_mpi_t n = nullptr, e = nullptr;  // RSA
    gcry_sexp_t dsa = nullptr;            // DSA
};

namespace {

// Sets libgcrypt up unless the program has done so: a library of our own
// needs no secure memory (the module holds public data only), so it is
// turned off with its warnings.
bool Initialise() {
    // When the host program has already finished the set-up, its settings, secure memory included,
    // are left alone.
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return true;
    // This call also initialises the library's internals, so it has to precede the settings below.
    // It gives null when the library at run time is older than the header used to build.
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    // Goes last, because secure memory has to be configured before the set-up is declared
    // finished.
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
}

// Once per process; threads that arrive meanwhile wait for the first.
bool Ready() {
    // A failure is remembered too: the set-up is not tried again in this process.
    static const bool ready = Initialise();
    return ready;
}

int AlgorithmOf(std::uint32_t algorithm) {
    switch (algorithm) {
        case TESSL_HASH_SHA1:
            return GCRY_MD_SHA1;
        case TESSL_HASH_SHA256:
            return GCRY_MD_SHA256;
        case TESSL_HASH_RIPEMD160:
            return GCRY_MD_RMD160;
        default:
            return GCRY_MD_NONE;
    }
}

std::uint32_t ResultOf(gcry_error_t err) {
    // gcry_error_t also carries the error's source, so the bare code is taken out before
    // comparing.
    return gcry_err_code(err) == GPG_ERR_ENOMEM ? TESSL_ERR_NO_MEMORY : TESSL_ERR_FAILED;
}

// An MPI released with its holder.
struct Mpi {
    gcry_mpi_t value = nullptr;
    Mpi() = default;
    // A copy would release the same MPI twice; ownership moves through Take alone, which leaves
    // null behind for the destructor.
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
    ~Mpi() { gcry_mpi_release(value); }
    gcry_mpi_t Take() {
        gcry_mpi_t v = value;
        value = nullptr;
        return v;
    }
};

// Reads big-endian bytes; zero bytes give zero.
std::uint32_t Scan(const std::uint8_t* bytes, std::size_t length, Mpi* out) {
    if (length == 0) {
        // With a null destination libgcrypt allocates a new MPI, so the holder owns a real zero
        // and not a null.
        out->value = gcry_mpi_set_ui(nullptr, 0);
        return TESSL_OK;
    }
    // USG reads the bytes as unsigned, so a set top bit does not make the number negative. The
    // scan allocates a new MPI, so `out` must be empty or its old value would leak.
    gcry_error_t err = gcry_mpi_scan(&out->value, GCRYMPI_FMT_USG, bytes, length, nullptr);
    return err ? ResultOf(err) : TESSL_OK;
}
std::uint32_t Scan(const Integer& v, Mpi* out) {
    return Scan(v.bytes(), v.length(), out);
}

struct Sexp {
    gcry_sexp_t value = nullptr;
    ~Sexp() { gcry_sexp_release(value); }
};

}  // namespace

std::uint32_t HashOpen(std::uint32_t algorithm, HashState** out) {
    if (!Ready()) return TESSL_ERR_FAILED;
    auto* state = new (std::nothrow) HashState{nullptr, AlgorithmOf(algorithm)};
    if (!state) return TESSL_ERR_NO_MEMORY;
    // HashClose never sees a state whose open failed, so it is freed here, and `*out` is left
    // unwritten.
    if (gcry_error_t err = gcry_md_open(&state->md, state->algorithm, 0)) {
        delete state;
        return ResultOf(err);
    }
    *out = state;
    return TESSL_OK;
}

bool HashRestart(HashState* state) {
    gcry_md_reset(state->md);
    return true;
}

bool HashUpdate(HashState* state, const void* bytes, std::size_t length) {
    // gcry_md_write reports no error, hence the constant true.
    gcry_md_write(state->md, bytes, length);
    return true;
}

bool HashFinal(HashState* state, std::uint8_t* output) {
    // Reading finalises the hash, which is why HashRestart must come before more data. The digest
    // belongs to the handle, so it is copied out.
    const unsigned char* digest = gcry_md_read(state->md, state->algorithm);
    if (!digest) return false;
    std::memcpy(output, digest, gcry_md_get_algo_dlen(state->algorithm));
    return true;
}

void HashClose(HashState* state) {
    if (!state) return;
    gcry_md_close(state->md);
    delete state;
}

// libgcrypt has no clean-up of its own that would run before the module's
// destructors, so there is nothing to arrange.
void ReleaseBeforeCleanup(void (*)()) {}

std::uint32_t MakeRsaKey(const Integer& n, const Integer& e, KeyState** out) {
    if (!Ready()) return TESSL_ERR_FAILED;
    Mpi mn, me;
    if (std::uint32_t rc = Scan(n, &mn)) return rc;
    if (std::uint32_t rc = Scan(e, &me)) return rc;
    auto* key = new (std::nothrow) KeyState;
    if (!key) return TESSL_ERR_NO_MEMORY;
    // The MPIs are taken only after the last step that can fail; until then the holders would
    // release them.
    key->n = mn.Take();
    key->e = me.Take();
    *out = key;
    return TESSL_OK;
}

std::uint32_t MakeDsaKey(const Integer& p, const Integer& q, const Integer& g, const Integer& y,
                         KeyState** out) {
    if (!Ready()) return TESSL_ERR_FAILED;
    Mpi mp, mq, mg, my, rest;
    const Integer* const values[] = {&p, &q, &g, &y};
    Mpi* const mpis[] = {&mp, &mq, &mg, &my};
    for (int i = 0; i < 4; ++i) {
        if (std::uint32_t rc = Scan(*values[i], mpis[i])) return rc;
    }
    // q divides p - 1.
    rest.value = gcry_mpi_new(0);
    gcry_mpi_sub_ui(rest.value, mp.value, 1);
    // With p = 23 and q = 11, 22 mod 11 is 0 and the key goes on; with q = 7 the remainder is 1
    // and it is refused. The reduction divides by q, so q must not be zero.
    gcry_mpi_mod(rest.value, rest.value, mq.value);
    if (gcry_mpi_cmp_ui(rest.value, 0) != 0) return TESSL_ERR_BAD_KEY;

    Sexp sexp;
    // %m copies each number into the expression, so the holders still release their own MPIs on
    // return.
    if (gcry_error_t err =
            gcry_sexp_build(&sexp.value, nullptr, "(public-key(dsa(p%m)(q%m)(g%m)(y%m)))", mp.value,
                            mq.value, mg.value, my.value)) {
        return ResultOf(err);
    }
    auto* key = new (std::nothrow) KeyState;
    if (!key) return TESSL_ERR_NO_MEMORY;
    key->dsa = sexp.value;
    // The key owns the expression now; without this the holder would free it as well.
    sexp.value = nullptr;
    *out = key;
    return TESSL_OK;
}

void KeyClose(KeyState* key) {
    if (!key) return;
    gcry_mpi_release(key->n);
    gcry_mpi_release(key->e);
    gcry_sexp_release(key->dsa);
    delete key;
}

std::uint32_t RsaPublic(KeyState* key, const std::uint8_t* signature, std::uint8_t* output,
                        std::size_t length) {
    Mpi s, m;
    if (std::uint32_t rc = Scan(signature, length, &s)) return rc;
    m.value = gcry_mpi_new(0);
    gcry_mpi_powm(m.value, s.value, key->e, key->n);
    std::size_t written = 0;
    // The number is printed without leading zeros, so `written` can be less than `length`.
    if (gcry_error_t err = gcry_mpi_print(GCRYMPI_FMT_USG, output, length, &written, m.value)) {
        return ResultOf(err);
    }
    // Right-aligned in the modulus's length.
    std::memmove(output + (length - written), output, written);
    // For length 4 and the result 0x0102, two bytes are printed, moved to offset 2, and the front
    // is cleared: 00 00 01 02. Clearing first would wipe the digits before they move.
    std::memset(output, 0, length - written);
    return TESSL_OK;
}

std::uint32_t DsaVerify(KeyState* key, const std::uint8_t* value, std::size_t valueLength,
                        const std::uint8_t* r, const std::uint8_t* s, std::size_t half,
                        bool* valid) {
    *valid = false;
    Mpi mr, ms, mz;
    if (std::uint32_t rc = Scan(r, half, &mr)) return rc;
    if (std::uint32_t rc = Scan(s, half, &ms)) return rc;
    if (std::uint32_t rc = Scan(value, valueLength, &mz)) return rc;
    Sexp sig, data;
    if (gcry_error_t err =
            gcry_sexp_build(&sig.value, nullptr, "(sig-val(dsa(r%m)(s%m)))", mr.value, ms.value)) {
        return ResultOf(err);
    }
    // The raw flag has libgcrypt take the value as it stands, with no hashing or padding of its
    // own.
    if (gcry_error_t err =
            gcry_sexp_build(&data.value, nullptr, "(data(flags raw)(value%m))", mz.value)) {
        return ResultOf(err);
    }
    // A failed check is a verdict, not an error.
    gcry_error_t err = gcry_pk_verify(sig.value, data.value, key->dsa);
    // Only lack of memory is set apart; any other error from the check leaves the verdict false
    // with TESSL_OK.
    if (gcry_err_code(err) == GPG_ERR_ENOMEM) return TESSL_ERR_NO_MEMORY;
    *valid = err == 0;
    return TESSL_OK;
}

}  // namespace tessl::backend
