// SPDX-License-Identifier: Apache-2.0
// Digests on libcrypto.
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

#include "producer/error.h"
#include "producer/files.h"
#include "producer/hash.h"

namespace vesk2::producer {
namespace {

// Looks in the providers already loaded first, and tries the legacy provider only when that fails.
// The last argument of the load keeps libcrypto's default provider available as a fallback.
const EVP_MD* Fetch(const char* name) {
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!md) {
        // Some libcrypto builds keep RIPEMD-160 only in the legacy provider.
        OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
        md = EVP_MD_fetch(nullptr, name, nullptr);
    }
    if (!md) throw Error(std::string("libcrypto has no ") + name);
    return md;  // kept for the life of the process
}

const EVP_MD* Md(HashAlg alg) {
    // Function statics are fetched once, on the first call, and shared by all threads from then
    // on.
    static const EVP_MD* const sha1 = Fetch("SHA1");
    static const EVP_MD* const sha256 = Fetch("SHA256");
    switch (alg) {
        case HashAlg::Sha1:
            return sha1;
        case HashAlg::Sha256:
            return sha256;
        case HashAlg::Rmd160: {
            // Fetched only when first asked for, so a libcrypto without RIPEMD-160 still serves
            // the other two hashes.
            static const EVP_MD* const rmd160 = Fetch("RIPEMD160");
            return rmd160;
        }
    }
    throw Error("unknown hash algorithm");
}

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Returns a context ready for updates, to be closed with Finish.
MdCtx Begin(HashAlg alg) {
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), Md(alg), nullptr) != 1) throw Error("hash failed");
    return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, out, &length) != 1) throw Error("hash failed");
    // The length comes from libcrypto, since the buffer is sized for the largest digest.
    return std::string(reinterpret_cast<char*>(out), length);
}

}  // namespace

std::string Digest(HashAlg alg, std::string_view bytes) {
    MdCtx ctx = Begin(alg);
    if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) throw Error("hash failed");
    return Finish(ctx.get());
}

std::string FileSha256(const std::filesystem::path& path, std::uint64_t* bytesRead) {
    MdCtx ctx = Begin(HashAlg::Sha256);
    std::uint64_t total = 0;
    ReadInPieces(path, [&](const char* bytes, std::size_t length) {
        total += length;
        if (EVP_DigestUpdate(ctx.get(), bytes, length) != 1) throw Error("hash failed");
    });
    if (bytesRead) *bytesRead = total;
    return Finish(ctx.get());
}

}  // namespace vesk2::producer
