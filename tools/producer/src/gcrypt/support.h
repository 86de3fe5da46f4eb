// SPDX-License-Identifier: Apache-2.0
// The libgcrypt back-end's shared pieces: library set-up, owned
// S-expressions and numbers, and the DER forms of the PEM key files.
#pragma once

#include <gcrypt.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2::producer::gc {

// Initializes libgcrypt once (version check, no secure memory needed for a
// tool that holds its keys in ordinary files anyway).
void Ready();

struct SexpFree {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using OwnedSexp = std::unique_ptr<gcry_sexp, SexpFree>;
struct MpiFree {
    void operator()(gcry_mpi_t m) const { gcry_mpi_release(m); }
};
using OwnedMpi = std::unique_ptr<gcry_mpi, MpiFree>;

// Throws Error with the text and libgcrypt's reason when err is set.
void Check(gcry_error_t err, const char* what);

// Numbers as minimal unsigned big-endian bytes, and back.
std::string MpiBytes(gcry_mpi_t m);
OwnedMpi MpiOf(std::string_view bytes);
// The number of the named element of a key S-expression ("n", "e", ...).
OwnedMpi KeyNumber(gcry_sexp_t key, const char* name);
// "rsa" or "dsa" (empty for another kind).
std::string KeyKind(gcry_sexp_t key);

// DER: a reader of one element at a time, and the writer of the forms the
// key files need.
struct DerItem {
    unsigned char tag = 0;
    std::string_view body;
};
class DerReader {
  public:
    explicit DerReader(std::string_view bytes) : rest_(bytes) {}
    bool AtEnd() const { return rest_.empty(); }
    DerItem Next();  // throws Error on a bad form
    DerItem Expect(unsigned char tag);
    std::string Integer();  // the unsigned big-endian bytes of an INTEGER

  private:
    std::string_view rest_;
};
std::string DerElement(unsigned char tag, std::string_view body);
std::string DerInteger(std::string_view unsignedBytes);
std::string DerSequence(const std::vector<std::string>& items);

// PEM: the base64 body between "-----BEGIN label-----" and its END line.
bool PemBody(std::string_view text, std::string_view label, std::string* der);
std::string Pem(std::string_view label, std::string_view der);

}  // namespace vesk2::producer::gc
