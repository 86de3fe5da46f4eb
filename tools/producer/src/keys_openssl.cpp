// SPDX-License-Identifier: Apache-2.0
// Key pairs on libcrypto (gcrypt/keys.cpp is the libgcrypt back-end's).
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstring>

#include "producer/error.h"
#include "producer/files.h"
#include "producer/keys.h"

namespace vesk2::producer {
namespace {

// One deleter for several libcrypto types: the overload is picked by the pointer type, so Owned<T>
// needs an overload here for its T.
struct Freer {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

// Returns the number as big-endian bytes without leading zeros.
std::string BigParam(EVP_PKEY* key, const char* name) {
    // Must start as null: libcrypto then allocates the number, and the caller has to free it.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) throw Error("key lacks its parameters");
    Owned<BIGNUM> bn(raw);
    std::string out(static_cast<std::size_t>(BN_num_bytes(bn.get())), '\0');
    BN_bn2bin(bn.get(), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

Sexp Param(const char* name, std::string value) {
    return Named(name, {Atom(value)});
}

// Takes over the caller's reference to the key, so a raw pointer may be passed here once and must
// not be freed elsewhere.
std::shared_ptr<EVP_PKEY> Share(EVP_PKEY* key) {
    return std::shared_ptr<EVP_PKEY>(key, [](EVP_PKEY* k) { EVP_PKEY_free(k); });
}

// The atom of the list (name atom) inside parent, or an error.
const std::string& ParamOf(const Sexp& parent, const char* name) {
    const Sexp* p = FindNamed(parent, name);
    // The element must be exactly a name and one atom. The returned reference points into parent
    // and lives no longer than it does.
    if (!p || p->items.size() != 2 || p->items[1].isList) {
        throw Error(std::string("public key lacks its (") + name + " ...) element");
    }
    return p->items[1].bytes;
}

}  // namespace

// The new object owns the key from here on, and copies of it share the same one.
PrivateKey::PrivateKey(EVP_PKEY* key) : key_(Share(key)) {}

PrivateKey PrivateKey::GenerateRsa(int bits) {
    if (bits < 2048) throw Error("RSA keys need at least 2048 bits");
    if (bits > 16384) throw Error("RSA keys of more than 16384 bits are not made");
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    // The steps run in order and stop at the first failure, including a context that could not be
    // created.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1) {
        throw Error("RSA key generation failed");
    }
    return PrivateKey(key);
}

// DSA takes two rounds: the domain parameters p, q and g are generated first, then a key pair is
// made from them.
PrivateKey PrivateKey::GenerateDsa(int bits) {
    if (bits < 1024 || bits > 3072) throw Error("DSA keys need 1024 to 3072 bits");
    Owned<EVP_PKEY_CTX> pctx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    EVP_PKEY* params = nullptr;
    // q is fixed at 160 bits whatever the size of p. That keeps r and s within 20 bytes each, the
    // halves of a dsa-sha1 value, and matches the length of a SHA-1 digest.
    if (!pctx || EVP_PKEY_paramgen_init(pctx.get()) != 1 ||
        EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx.get(), bits) != 1 ||
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx.get(), 160) != 1 ||
        EVP_PKEY_CTX_set_dsa_paramgen_md_props(pctx.get(), "SHA1", nullptr) != 1 ||
        EVP_PKEY_generate(pctx.get(), &params) != 1) {
        throw Error("DSA parameter generation failed");
    }
    // Keeps the parameters alive while the second context uses them, and frees them on the error
    // path too.
    auto shared = Share(params);
    Owned<EVP_PKEY_CTX> kctx(EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr));
    EVP_PKEY* key = nullptr;
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) != 1 ||
        EVP_PKEY_generate(kctx.get(), &key) != 1) {
        throw Error("DSA key generation failed");
    }
    return PrivateKey(key);
}

namespace {

// Hands libcrypto the passphrase, or none (never a prompt of its own).
int GivePassphrase(char* buffer, int size, int, void* data) {
    const std::string* passphrase = static_cast<const std::string*>(data);
    // -1 tells libcrypto that there is no passphrase, so the read or write fails. A passphrase
    // longer than libcrypto's buffer is refused rather than cut short.
    if (!passphrase || passphrase->empty() || int(passphrase->size()) > size) return -1;
    std::memcpy(buffer, passphrase->data(), passphrase->size());
    // libcrypto goes by the returned length, so no terminating NUL is written.
    return int(passphrase->size());
}

}  // namespace

// A plain text search covers both PEM styles, the "BEGIN ENCRYPTED PRIVATE KEY" label and the
// older "Proc-Type: 4,ENCRYPTED" header. It does not decode anything.
bool IsEncryptedPem(const std::string& pem) {
    return pem.find("ENCRYPTED") != std::string::npos;
}

PrivateKey PrivateKey::FromPem(const std::string& pem, const std::string& passphrase) {
    // The BIO reads straight from pem without copying, so pem must stay unchanged until the read
    // is done.
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // The callback receives its data as a non-const pointer, hence a local copy of the passphrase.
    std::string given = passphrase;
    EVP_PKEY* key =
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase, &given) : nullptr;
    // Looked at only after the read has failed, to tell a missing or wrong passphrase from text
    // that is no private key at all.
    if (!key && IsEncryptedPem(pem)) {
        throw Error(passphrase.empty() ? "the private key is encrypted: give its passphrase"
                                       : "the passphrase does not decrypt the private key");
    }
    if (!key) throw Error("not a PEM private key");
    PrivateKey result(key);
    result.Type();  // refuses key kinds other than RSA and DSA
    return result;
}

// Same as FromPem, with the path put in front of parse errors and read errors alike.
PrivateKey PrivateKey::Load(const std::filesystem::path& path, const std::string& passphrase) {
    try {
        return FromPem(ReadFile(path), passphrase);
    } catch (const Error& e) {
        throw Error(PathText(path) + ": " + e.what());
    }
}

std::string PrivateKey::ToPem(const std::string& passphrase) const {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    std::string given = passphrase;
    // Without a cipher the key is written unencrypted. Cipher and callback are switched on by the
    // same test, so a non-empty passphrase turns on both.
    const EVP_CIPHER* cipher = passphrase.empty() ? nullptr : EVP_aes_256_cbc();
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key_.get(), cipher, nullptr, 0,
                                 passphrase.empty() ? nullptr : GivePassphrase, &given) != 1) {
        throw Error("cannot write the private key");
    }
    char* data = nullptr;
    // data points into memory owned by the BIO, so the bytes are copied into the result before the
    // BIO goes away.
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

void PrivateKey::Save(const std::filesystem::path& path, bool replace,
                      const std::string& passphrase) const {
    // ToPem finishes before the file function is entered, so a key that cannot be encoded leaves
    // the file untouched.
    WritePrivateFile(path, ToPem(passphrase), replace);
}

// Throws for other kinds of key; FromPem calls it for that effect alone.
KeyType PrivateKey::Type() const {
    if (EVP_PKEY_is_a(key_.get(), "RSA")) return KeyType::Rsa;
    if (EVP_PKEY_is_a(key_.get(), "DSA")) return KeyType::Dsa;
    throw Error("only RSA and DSA keys are supported");
}

Sexp PrivateKey::Public() const {
    return PublicKeySexp(key_.get());
}

// Writes the public numbers as lists in a fixed order, e and n for RSA, and p, g, q and y for DSA.
// MakeManifest compares keys by their encoded bytes, so another order would make the same key look
// different.
Sexp PublicKeySexp(EVP_PKEY* key) {
    if (EVP_PKEY_is_a(key, "RSA")) {
        return Named("public-key",
                     {Named("rsa", {Param("e", BigParam(key, OSSL_PKEY_PARAM_RSA_E)),
                                    Param("n", BigParam(key, OSSL_PKEY_PARAM_RSA_N))})});
    }
    if (EVP_PKEY_is_a(key, "DSA")) {
        return Named("public-key",
                     {Named("dsa", {Param("p", BigParam(key, OSSL_PKEY_PARAM_FFC_P)),
                                    Param("g", BigParam(key, OSSL_PKEY_PARAM_FFC_G)),
                                    Param("q", BigParam(key, OSSL_PKEY_PARAM_FFC_Q)),
                                    Param("y", BigParam(key, OSSL_PKEY_PARAM_PUB_KEY))})});
    }
    throw Error("only RSA and DSA keys are supported");
}

// Tests the outer shape alone: the name and one inner list. The kind of key and its numbers are
// checked by KeyFromSexp.
bool IsPublicKey(const Sexp& e) {
    return e.isList && NameOf(e) == "public-key" && e.items.size() == 2 && e.items[1].isList;
}

// Inverse of PublicKeySexp. The numbers are looked up by name, so their order in the list does not
// matter here.
std::shared_ptr<EVP_PKEY> KeyFromSexp(const Sexp& publicKey) {
    if (!IsPublicKey(publicKey)) throw Error("not a (public-key ...) expression");
    const Sexp& body = publicKey.items[1];
    std::string_view kind = NameOf(body);
    const char* type = nullptr;
    // Holds pointers into publicKey rather than copies, so that expression must stay in place
    // until the numbers are built.
    std::vector<std::pair<const char*, const std::string*>> params;
    if (kind == "rsa") {
        type = "RSA";
        params = {{OSSL_PKEY_PARAM_RSA_N, &ParamOf(body, "n")},
                  {OSSL_PKEY_PARAM_RSA_E, &ParamOf(body, "e")}};
    } else if (kind == "dsa") {
        type = "DSA";
        params = {{OSSL_PKEY_PARAM_FFC_P, &ParamOf(body, "p")},
                  {OSSL_PKEY_PARAM_FFC_Q, &ParamOf(body, "q")},
                  {OSSL_PKEY_PARAM_FFC_G, &ParamOf(body, "g")},
                  {OSSL_PKEY_PARAM_PUB_KEY, &ParamOf(body, "y")}};
    } else {
        throw Error("public key of unknown kind '" + std::string(kind) + "'");
    }
    Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to the pushed numbers until the parameter list is made, so they
    // must all live until then. Freeing each one inside the loop would leave it with dangling
    // pointers.
    std::vector<Owned<BIGNUM>> numbers;
    for (auto& [name, value] : params) {
        numbers.emplace_back(BN_bin2bn(reinterpret_cast<const unsigned char*>(value->data()),
                                       static_cast<int>(value->size()), nullptr));
        if (!numbers.back() || !build ||
            OSSL_PARAM_BLD_push_BN(build.get(), name, numbers.back().get()) != 1) {
            throw Error("cannot build the key");
        }
    }
    // The finished list holds its own copy of the values.
    Owned<OSSL_PARAM> list(OSSL_PARAM_BLD_to_param(build.get()));
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    // Importing as a public key needs just the public numbers; no private part is expected in the
    // list.
    if (!list || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, list.get()) != 1) {
        throw Error("libcrypto refuses the public key");
    }
    return Share(key);
}

// Tries three forms in turn: an S-expression if the first byte is '(', then a PEM public key, and
// last a PEM private key, of which only the public half is returned.
Sexp LoadPublicKey(const std::filesystem::path& path) {
    // Read outside the try block, so a file that cannot be read is reported without the hint about
    // expected formats.
    std::string bytes = ReadFile(path);
    try {
        if (!bytes.empty() && bytes[0] == '(') {
            Sexp key = ReadOne(bytes);
            if (!IsPublicKey(key)) throw Error("not a (public-key ...) expression");
            KeyFromSexp(key);  // refuses malformed keys early
            return key;
        }
        Owned<BIO> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
        if (key) {
            // Frees the key once its numbers have been copied into the expression.
            auto owned = Share(key);
            return PublicKeySexp(key);
        }
        // No passphrase is passed, so an encrypted private key ends in an error here.
        return PrivateKey::FromPem(bytes).Public();
    } catch (const Error& e) {
        throw Error(PathText(path) + ": " + e.what() +
                    " (expected a public key S-expression or a PEM key)");
    }
}

}  // namespace vesk2::producer
