// SPDX-License-Identifier: Apache-2.0
// The hashing floor: what a folder check cannot avoid. One process, one
// thread, reads every file named in a list (one path a line, in the order
// the library checks them) in 32768-byte pieces and hashes it with
// libcrypto's SHA-256. The digest description is fetched once and one
// digest state is reused, so per-file work is only open, read, hash, close.
//
//   hash_floor LIST          hash every file; exit 1 if one cannot be read
//   hash_floor --print LIST  also print "HEX  PATH" lines (sha256sum -c form)
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kPiece = 32768;

bool HashFile(const char* path, EVP_MD_CTX* state, const EVP_MD* sha256, unsigned char* piece,
              unsigned char digest[EVP_MAX_MD_SIZE]) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = EVP_DigestInit_ex(state, sha256, nullptr) == 1;
    while (ok) {
        ssize_t got = ::read(fd, piece, kPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        ok = EVP_DigestUpdate(state, piece, static_cast<std::size_t>(got)) == 1;
    }
    ::close(fd);
    unsigned int length = 0;
    return ok && EVP_DigestFinal_ex(state, digest, &length) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool print = argc == 3 && std::strcmp(argv[1], "--print") == 0;
    if (argc != 2 && !print) {
        std::fputs("usage: hash_floor [--print] LIST\n", stderr);
        return 2;
    }
    std::FILE* list = std::fopen(argv[argc - 1], "r");
    if (!list) {
        std::perror(argv[argc - 1]);
        return 1;
    }
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* state = EVP_MD_CTX_new();
    static unsigned char piece[kPiece];
    unsigned char digest[EVP_MAX_MD_SIZE];
    int failures = 0;
    std::size_t files = 0;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t got;
    while ((got = ::getline(&line, &capacity, list)) > 0) {
        if (line[got - 1] == '\n') line[--got] = '\0';
        if (got == 0) continue;
        ++files;
        if (!HashFile(line, state, sha256, piece, digest)) {
            std::fprintf(stderr, "hash_floor: cannot read %s\n", line);
            ++failures;
            continue;
        }
        if (print) {
            char hex[65];
            for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
            std::printf("%s  %s\n", hex, line);
        }
    }
    std::free(line);
    std::fclose(list);
    EVP_MD_CTX_free(state);
    EVP_MD_free(sha256);
    if (files == 0) {
        std::fputs("hash_floor: the list names no file\n", stderr);
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
