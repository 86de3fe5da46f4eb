// SPDX-License-Identifier: Apache-2.0
// Key pairs on libgcrypt: generation, the PKCS#8 PEM files libcrypto
// writes (and its PKCS#1 and DSA forms), the key objects.
#include "producer/keys.h"

#include <vector>

#include "gcrypt/support.h"
#include "producer/error.h"
#include "producer/files.h"

namespace vesk2::producer {
namespace {

using gc::DerReader;
using gc::OwnedMpi;
using gc::OwnedSexp;

// The algorithm identifiers of the key files.
const std::string kRsaOid("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);  // 1.2.840.113549.1.1.1
const std::string kDsaOid("\x2A\x86\x48\xCE\x38\x04\x01", 7);          // 1.2.840.10040.4.1

// Takes over the caller's reference; the last copy of the shared pointer releases the key.
std::shared_ptr<gcry_sexp> Share(gcry_sexp_t key) {
    return std::shared_ptr<gcry_sexp>(key, [](gcry_sexp_t k) { gcry_sexp_release(k); });
}

// A key S-expression from a format whose numbers are all %m, in order.
OwnedSexp Build(const char* format, std::vector<gcry_mpi_t> numbers) {
    std::vector<void*> args;
    // gcry_sexp_build_array wants the address of each argument, not its value. The pointers refer
    // into the by-value vector, which does not change size here and lives until the call is done.
    for (gcry_mpi_t& m : numbers) args.push_back(&m);
    gcry_sexp_t out = nullptr;
    gc::Check(gcry_sexp_build_array(&out, nullptr, format, args.data()), "key");
    return OwnedSexp(out);
}

OwnedMpi Mpi(const std::string& bytes) {
    return gc::MpiOf(bytes);
}

// An RSA private key of gcrypt from libcrypto's numbers. gcrypt wants p < q
// and u = p^-1 mod q; libcrypto's files hold p > q and qinv = q^-1 mod p,
// so p and q change places and u is qinv.
gcry_sexp_t RsaPrivate(const std::string& n, const std::string& e, const std::string& d,
                       std::string p, std::string q) {
    OwnedMpi mn = Mpi(n), me = Mpi(e), md = Mpi(d), mp = Mpi(p), mq = Mpi(q);
    // The order is taken from the values, so a file with either order works. With p = 11 and q = 3
    // they swap to p = 3 and q = 11.
    if (gcry_mpi_cmp(mp.get(), mq.get()) > 0) std::swap(mp, mq);
    OwnedMpi mu(gcry_mpi_new(0));
    // Computed afresh rather than read from the file: for p = 3 and q = 11, u is 4, as 3 * 4 = 12
    // = 1 mod 11. A return of zero means there is no inverse, so the two numbers share a factor.
    if (!gcry_mpi_invm(mu.get(), mp.get(), mq.get())) throw Error("key file: bad RSA primes");
    return Build("(private-key (rsa (n %m)(e %m)(d %m)(p %m)(q %m)(u %m)))",
                 {mn.get(), me.get(), md.get(), mp.get(), mq.get(), mu.get()})
        .release();
}

// A null y means the format does not store the public value, and it is then computed from the
// others.
gcry_sexp_t DsaPrivate(const std::string& p, const std::string& q, const std::string& g,
                       const std::string* y, const std::string& x) {
    OwnedMpi mp = Mpi(p), mq = Mpi(q), mg = Mpi(g), mx = Mpi(x);
    OwnedMpi my(gcry_mpi_new(0));
    if (y) {
        my = Mpi(*y);
    } else {
        gcry_mpi_powm(my.get(), mg.get(), mx.get(), mp.get());  // y = g^x mod p
    }
    return Build("(private-key (dsa (p %m)(q %m)(g %m)(y %m)(x %m)))",
                 {mp.get(), mq.get(), mg.get(), my.get(), mx.get()})
        .release();
}

// Reads the outer sequence in its fixed order: version, algorithm identifier, then an OCTET STRING
// holding the key in its own DER encoding. The readers hold views into der, which must outlive
// them. The caller owns the returned expression.
gcry_sexp_t FromPkcs8(const std::string& der) {
    DerReader outer(der);
    DerReader info(outer.Expect(0x30).body);
    info.Integer();  // version 0
    DerReader algorithm(info.Expect(0x30).body);
    std::string oid(algorithm.Expect(0x06).body);
    std::string_view key = info.Expect(0x04).body;
    if (oid == kRsaOid) {
        // The key is a PKCS#1 sequence. Reading stops after the primes, since RsaPrivate works out
        // the coefficient that gcrypt needs.
        DerReader rsa(DerReader(key).Expect(0x30).body);
        rsa.Integer();  // version
        std::string n = rsa.Integer(), e = rsa.Integer(), d = rsa.Integer(), p = rsa.Integer(),
                    q = rsa.Integer();
        return RsaPrivate(n, e, d, p, q);
    }
    if (oid == kDsaOid) {
        // For DSA the domain parameters sit beside the algorithm's identifier, and the OCTET
        // STRING holds just the integer x.
        DerReader params(algorithm.Expect(0x30).body);
        std::string p = params.Integer(), q = params.Integer(), g = params.Integer();
        std::string x = DerReader(key).Integer();
        return DsaPrivate(p, q, g, nullptr, x);
    }
    throw Error("only RSA and DSA keys are supported");
}

// The bytes are unsigned, big-endian and without leading zeros; DerInt and DerOf add the zero byte
// DER needs when the top bit is set.
std::string Number(gcry_sexp_t key, const char* name) {
    return gc::MpiBytes(gc::KeyNumber(key, name).get());
}

std::string DerInt(gcry_sexp_t key, const char* name) {
    return gc::DerInteger(Number(key, name));
}

std::string DerOf(gcry_mpi_t m) {
    return gc::DerInteger(gc::MpiBytes(m));
}

// libcrypto's PKCS#8 form: RSA with p > q and the CRT numbers.
std::string ToPkcs8(gcry_sexp_t key) {
    const std::string kind = gc::KeyKind(key);
    std::string algorithm, inner;
    if (kind == "rsa") {
        OwnedMpi p = gc::KeyNumber(key, "p"), q = gc::KeyNumber(key, "q");
        OwnedMpi d = gc::KeyNumber(key, "d");
        // The reverse of the swap in RsaPrivate. It must come before the CRT numbers, because dp
        // belongs to the first prime, dq to the second, and qinv is the second's inverse modulo
        // the first.
        if (gcry_mpi_cmp(p.get(), q.get()) < 0) std::swap(p, q);
        OwnedMpi one(gcry_mpi_set_ui(nullptr, 1)), pm(gcry_mpi_new(0)), qm(gcry_mpi_new(0));
        gcry_mpi_sub(pm.get(), p.get(), one.get());
        gcry_mpi_sub(qm.get(), q.get(), one.get());
        OwnedMpi dp(gcry_mpi_new(0)), dq(gcry_mpi_new(0)), qinv(gcry_mpi_new(0));
        // The exponents are d mod (p-1) and d mod (q-1). With p = 11, q = 3 and d = 7 they are 7
        // mod 10 = 7 and 7 mod 2 = 1, and qinv is 4.
        gcry_mpi_mod(dp.get(), d.get(), pm.get());
        gcry_mpi_mod(dq.get(), d.get(), qm.get());
        gcry_mpi_invm(qinv.get(), q.get(), p.get());
        algorithm = gc::DerSequence({gc::DerElement(0x06, kRsaOid), gc::DerElement(0x05, "")});
        // The order is fixed by PKCS#1: version, n, e, d, p, q, dp, dq, qinv. The primes and what
        // derives from them come from the swapped values, not from the key again.
        inner = gc::DerSequence({gc::DerInteger(""), DerInt(key, "n"), DerInt(key, "e"),
                                 DerInt(key, "d"), DerOf(p.get()), DerOf(q.get()), DerOf(dp.get()),
                                 DerOf(dq.get()), DerOf(qinv.get())});
    } else if (kind == "dsa") {
        algorithm = gc::DerSequence(
            {gc::DerElement(0x06, kDsaOid),
             gc::DerSequence({DerInt(key, "p"), DerInt(key, "q"), DerInt(key, "g")})});
        // The public value y is not stored; FromPkcs8 computes it again from g, x and p.
        inner = DerInt(key, "x");
    } else {
        throw Error("only RSA and DSA keys are supported");
    }
    return gc::DerSequence({gc::DerInteger(""), algorithm, gc::DerElement(0x04, inner)});
}

Sexp Param(const char* name, std::string value) {
    return Named(name, {Atom(value)});
}

// The element must be a name followed by exactly one atom. The result refers into parent, so it is
// valid only as long as parent is.
const std::string& ParamOf(const Sexp& parent, const char* name) {
    const Sexp* p = FindNamed(parent, name);
    if (!p || p->items.size() != 2 || p->items[1].isList) {
        throw Error(std::string("public key lacks its (") + name + " ...) element");
    }
    return p->items[1].bytes;
}

gcry_sexp_t Generate(const std::string& request) {
    gc::Ready();
    gcry_sexp_t parameters = nullptr, pair = nullptr;
    // The last argument lets libgcrypt detect the format of the request text.
    gc::Check(gcry_sexp_new(&parameters, request.data(), request.size(), 1), "key generation");
    OwnedSexp owned(parameters);
    gc::Check(gcry_pk_genkey(&pair, parameters), "key generation");
    OwnedSexp keys(pair);
    // The generated pair also holds the public key. The search returns a new expression of its
    // own, so it stays valid when the pair is released at the end, and the caller has to release
    // it.
    gcry_sexp_t secret = gcry_sexp_find_token(pair, "private-key", 0);
    if (!secret) throw Error("key generation gave no private key");
    return secret;
}

}  // namespace

PrivateKey::PrivateKey(gcry_sexp_t key) : key_(Share(key)) {}

// The size limits are checked before any work, as generating a large key takes long.
PrivateKey PrivateKey::GenerateRsa(int bits) {
    if (bits < 2048) throw Error("RSA keys need at least 2048 bits");
    if (bits > 16384) throw Error("RSA keys of more than 16384 bits are not made");
    // Canonical S-expressions put an atom's length before it, so the number of digits is computed:
    // 2048 gives "4:2048" and 16384 gives "5:16384".
    return PrivateKey(Generate("(genkey (rsa (nbits " +
                               std::to_string(std::to_string(bits).size()) + ":" +
                               std::to_string(bits) + ")(rsa-use-e 5:65537)))"));
}

PrivateKey PrivateKey::GenerateDsa(int bits) {
    if (bits < 1024 || bits > 3072) throw Error("DSA keys need 1024 to 3072 bits");
    // q is held at 160 bits whatever the size of p, which fits the 20-byte halves of the signature
    // values.
    return PrivateKey(Generate("(genkey (dsa (nbits " +
                               std::to_string(std::to_string(bits).size()) + ":" +
                               std::to_string(bits) + ")(qbits 3:160)))"));
}

// A plain text search. It matches the PKCS#8 label "ENCRYPTED PRIVATE KEY" as well as the
// "Proc-Type: 4,ENCRYPTED" header of the older forms.
bool IsEncryptedPem(const std::string& pem) {
    return pem.find("ENCRYPTED") != std::string::npos;
}

// Tries the three labels in turn. PemBody compares the whole BEGIN line, so "PRIVATE KEY" does not
// match an "RSA PRIVATE KEY" block.
PrivateKey PrivateKey::FromPem(const std::string& pem, const std::string& passphrase) {
    gc::Ready();
    // A passphrase given for an unencrypted key is refused as well, not ignored.
    if (IsEncryptedPem(pem) || !passphrase.empty()) {
        throw Error("encrypted private keys are not read by this build (libgcrypt)");
    }
    std::string der;
    gcry_sexp_t key = nullptr;
    if (gc::PemBody(pem, "PRIVATE KEY", &der)) {
        key = FromPkcs8(der);
    } else if (gc::PemBody(pem, "RSA PRIVATE KEY", &der)) {
        DerReader rsa(DerReader(der).Expect(0x30).body);
        rsa.Integer();
        std::string n = rsa.Integer(), e = rsa.Integer(), d = rsa.Integer(), p = rsa.Integer(),
                    q = rsa.Integer();
        key = RsaPrivate(n, e, d, p, q);
    } else if (gc::PemBody(pem, "DSA PRIVATE KEY", &der)) {
        // The older DSA form is one flat sequence that stores y before x, so y is passed on
        // instead of being computed.
        DerReader dsa(DerReader(der).Expect(0x30).body);
        dsa.Integer();
        std::string p = dsa.Integer(), q = dsa.Integer(), g = dsa.Integer(), y = dsa.Integer(),
                    x = dsa.Integer();
        key = DsaPrivate(p, q, g, &y, x);
    } else {
        throw Error("not a PEM private key");
    }
    // From here the object owns the raw key and releases it if the next call throws.
    PrivateKey result(key);
    result.Type();
    return result;
}

PrivateKey PrivateKey::Load(const std::filesystem::path& path, const std::string& passphrase) {
    try {
        return FromPem(ReadFile(path), passphrase);
    } catch (const Error& e) {
        throw Error(PathText(path) + ": " + e.what());
    }
}

// A passphrase leads to an error rather than to an unencrypted file the caller did not ask for.
std::string PrivateKey::ToPem(const std::string& passphrase) const {
    if (!passphrase.empty()) {
        throw Error("encrypted private keys are not written by this build (libgcrypt)");
    }
    return gc::Pem("PRIVATE KEY", ToPkcs8(key_.get()));
}

// The PEM text is made before the file is touched, so a refused passphrase or key kind leaves an
// existing file as it was.
void PrivateKey::Save(const std::filesystem::path& path, bool replace,
                      const std::string& passphrase) const {
    WritePrivateFile(path, ToPem(passphrase), replace);
}

Sexp PrivateKey::Public() const {
    return PublicKeySexp(key_.get());
}

// Tests the outer shape alone; the kind of key and its numbers are checked in KeyFromSexp.
bool IsPublicKey(const Sexp& e) {
    return e.isList && NameOf(e) == "public-key" && e.items.size() == 2 && e.items[1].isList;
}

KeyType PrivateKey::Type() const {
    const std::string kind = gc::KeyKind(key_.get());
    if (kind == "rsa") return KeyType::Rsa;
    if (kind == "dsa") return KeyType::Dsa;
    throw Error("only RSA and DSA keys are supported");
}

// Reads just the public numbers, so it can be given a private key, as Public does. The order of
// the elements and the minimal form of the numbers match those in LoadPublicKey, so one key gives
// the same expression by either way.
Sexp PublicKeySexp(gcry_sexp_t key) {
    const std::string kind = gc::KeyKind(key);
    if (kind == "rsa") {
        return Named("public-key",
                     {Named("rsa", {Param("e", Number(key, "e")), Param("n", Number(key, "n"))})});
    }
    if (kind == "dsa") {
        return Named("public-key",
                     {Named("dsa", {Param("p", Number(key, "p")), Param("g", Number(key, "g")),
                                    Param("q", Number(key, "q")), Param("y", Number(key, "y"))})});
    }
    throw Error("only RSA and DSA keys are supported");
}

// Looks the numbers up by name, so their order in the expression does not matter, and rebuilds
// them in the order of gcrypt's format.
std::shared_ptr<gcry_sexp> KeyFromSexp(const Sexp& publicKey) {
    gc::Ready();
    if (!IsPublicKey(publicKey)) throw Error("not a (public-key ...) expression");
    const Sexp& body = publicKey.items[1];
    std::string_view kind = NameOf(body);
    if (kind == "rsa") {
        OwnedMpi n = Mpi(ParamOf(body, "n")), e = Mpi(ParamOf(body, "e"));
        return Share(Build("(public-key (rsa (n %m)(e %m)))", {n.get(), e.get()}).release());
    }
    if (kind == "dsa") {
        OwnedMpi p = Mpi(ParamOf(body, "p")), q = Mpi(ParamOf(body, "q")),
                 g = Mpi(ParamOf(body, "g")), y = Mpi(ParamOf(body, "y"));
        return Share(Build("(public-key (dsa (p %m)(q %m)(g %m)(y %m)))",
                           {p.get(), q.get(), g.get(), y.get()})
                         .release());
    }
    throw Error("public key of unknown kind '" + std::string(kind) + "'");
}

// Accepts three forms: an S-expression, recognized by '(' as the very first byte, a PEM public
// key, and a PEM private key, of which the public part is returned. Errors in the content get the
// path and a hint added; a failure to read the file passes through as it is.
Sexp LoadPublicKey(const std::filesystem::path& path) {
    std::string bytes = ReadFile(path);
    try {
        if (!bytes.empty() && bytes[0] == '(') {
            Sexp key = ReadOne(bytes);
            if (!IsPublicKey(key)) throw Error("not a (public-key ...) expression");
            KeyFromSexp(key);  // refuses malformed keys early
            return key;
        }
        std::string der;
        if (gc::PemBody(bytes, "PUBLIC KEY", &der)) {
            DerReader info(DerReader(der).Expect(0x30).body);
            DerReader algorithm(info.Expect(0x30).body);
            std::string oid(algorithm.Expect(0x06).body);
            std::string_view bits = info.Expect(0x03).body;
            // Must come before remove_prefix, which is undefined on an empty view.
            if (bits.empty()) throw Error("bad public key");
            bits.remove_prefix(1);  // the unused-bits count
            if (oid == kRsaOid) {
                // RSA wraps n and e in a sequence inside the BIT STRING, while DSA below has the
                // bare integer y there and its parameters beside the identifier.
                DerReader rsa(DerReader(bits).Expect(0x30).body);
                std::string n = rsa.Integer(), e = rsa.Integer();
                return Named("public-key", {Named("rsa", {Param("e", e), Param("n", n)})});
            }
            if (oid == kDsaOid) {
                DerReader params(algorithm.Expect(0x30).body);
                std::string p = params.Integer(), q = params.Integer(), g = params.Integer();
                std::string y = DerReader(bits).Integer();
                return Named(
                    "public-key",
                    {Named("dsa", {Param("p", p), Param("g", g), Param("q", q), Param("y", y)})});
            }
            throw Error("only RSA and DSA keys are supported");
        }
        // No public key block was found, so the text is tried as a private key; if it is none, the
        // Error from FromPem is caught below.
        return PrivateKey::FromPem(bytes).Public();
    } catch (const Error& e) {
        throw Error(PathText(path) + ": " + e.what() +
                    " (expected a public key S-expression or a PEM key)");
    }
}

}  // namespace vesk2::producer
