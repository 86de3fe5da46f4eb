// SPDX-License-Identifier: Apache-2.0
// Digests on libgcrypt.
#include "producer/hash.h"

#include "gcrypt/support.h"
#include "producer/error.h"
#include "producer/files.h"

namespace vesk2::producer {
namespace {

// Computes digests with libgcrypt, either of bytes in memory or of a file read piece by piece.
// Both paths open a handle in Begin, feed it, and copy the result out in Finish, with the handle
// closed by its owner afterwards. An algorithm outside the three listed ones raises an Error.
int Algorithm(HashAlg alg) {
    switch (alg) {
        case HashAlg::Sha1:
            return GCRY_MD_SHA1;
        case HashAlg::Sha256:
            return GCRY_MD_SHA256;
        case HashAlg::Rmd160:
            return GCRY_MD_RMD160;
    }
    throw Error("unknown hash algorithm");
}

struct MdFree {
    void operator()(gcry_md_hd_t h) const { gcry_md_close(h); }
};
using Md = std::unique_ptr<gcry_md_handle, MdFree>;

Md Begin(HashAlg alg) {
    gc::Ready();
    gcry_md_hd_t h = nullptr;
    // Check comes before the handle is wrapped, so a failed open throws and leaves nothing to
    // close.
    gc::Check(gcry_md_open(&h, Algorithm(alg), 0), "hash");
    return Md(h);
}

// gcry_md_read finalizes the digest and returns a pointer into the handle's own memory, so the
// bytes are copied while the handle is still open.
std::string Finish(gcry_md_hd_t h, HashAlg alg) {
    const unsigned char* out = gcry_md_read(h, Algorithm(alg));
    if (!out) throw Error("hash failed");
    return std::string(reinterpret_cast<const char*>(out), DigestLength(alg));
}

}  // namespace

std::string Digest(HashAlg alg, std::string_view bytes) {
    Md h = Begin(alg);
    gcry_md_write(h.get(), bytes.data(), bytes.size());
    return Finish(h.get(), alg);
}

std::string FileSha256(const std::filesystem::path& path, std::uint64_t* bytesRead) {
    Md h = Begin(HashAlg::Sha256);
    std::uint64_t total = 0;
    ReadInPieces(path, [&](const char* bytes, std::size_t length) {
        total += length;
        gcry_md_write(h.get(), bytes, length);
    });
    // Set after the last piece, so a read error leaves the caller's value unchanged.
    if (bytesRead) *bytesRead = total;
    return Finish(h.get(), HashAlg::Sha256);
}

}  // namespace vesk2::producer
