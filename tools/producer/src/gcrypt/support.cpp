// SPDX-License-Identifier: Apache-2.0
#include "gcrypt/support.h"

#include <mutex>

#include "producer/error.h"

namespace vesk2::producer::gc {

// Supports the libgcrypt code with one-time library setup, error checking, number conversion, and
// reading and writing of DER and PEM. Ready must run before other libgcrypt work; it does the
// setup once, and threads that arrive meanwhile wait for it. Numbers travel as unsigned big-endian
// strings in minimal form, with zero as the empty string, and DerInteger and DerReader::Integer
// translate between that form and DER. Errors are thrown, except that PemBody returns false when
// it finds no usable block, so callers can try another label.
void Ready() {
    static std::once_flag once;
    std::call_once(once, [] {
        // libgcrypt wants the version check first and the finished flag last, with settings in
        // between. If this throws, the once flag stays unset and the next call tries again.
        if (!gcry_check_version(GCRYPT_VERSION)) throw Error("libgcrypt is too old");
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

void Check(gcry_error_t err, const char* what) {
    if (err) throw Error(std::string(what) + ": " + gcry_strerror(err));
}

std::string MpiBytes(gcry_mpi_t m) {
    unsigned char* buffer = nullptr;
    std::size_t length = 0;
    Check(gcry_mpi_aprint(GCRYMPI_FMT_USG, &buffer, &length, m), "number");
    std::string out(reinterpret_cast<char*>(buffer), length);
    // The buffer was allocated by libgcrypt and has to go back through its own free function.
    gcry_free(buffer);
    // Zero prints as one zero byte; the minimal form of zero is empty.
    if (out.size() == 1 && out[0] == 0) out.clear();
    return out;
}

OwnedMpi MpiOf(std::string_view bytes) {
    gcry_mpi_t m = nullptr;
    Check(gcry_mpi_scan(&m, GCRYMPI_FMT_USG, bytes.data(), bytes.size(), nullptr), "number");
    return OwnedMpi(m);
}

// Searches nested lists too, so callers can pass the whole key or signature expression. Index 1 is
// the value right after the name, read as unsigned so that a set top bit does not make it
// negative.
OwnedMpi KeyNumber(gcry_sexp_t key, const char* name) {
    OwnedSexp element(gcry_sexp_find_token(key, name, 0));
    if (!element) throw Error(std::string("key lacks its (") + name + " ...) element");
    gcry_mpi_t m = gcry_sexp_nth_mpi(element.get(), 1, GCRYMPI_FMT_USG);
    if (!m) throw Error(std::string("key has a bad (") + name + " ...) element");
    return OwnedMpi(m);
}

// Returns an empty string for other kinds, which callers turn into their own error.
std::string KeyKind(gcry_sexp_t key) {
    for (const char* kind : {"rsa", "dsa"}) {
        OwnedSexp found(gcry_sexp_find_token(key, kind, 0));
        if (found) return kind;
    }
    return "";
}

// Takes one element off the front of rest_. The body is a part of the input, not yet interpreted.
DerItem DerReader::Next() {
    if (rest_.size() < 2) throw Error("key file: DER ends early");
    DerItem item;
    item.tag = static_cast<unsigned char>(rest_[0]);
    std::size_t length = static_cast<unsigned char>(rest_[1]);
    std::size_t header = 2;
    // In the long form the low seven bits count the length bytes that follow: 82 01 0A means two
    // bytes, so a length of 266 and a header of 4.
    if (length & 0x80) {
        std::size_t bytes = length & 0x7F;
        // A count of zero is the indefinite length, which DER does not allow. Four bytes are the
        // most accepted, which keeps the length within 32 bits.
        if (bytes == 0 || bytes > 4 || rest_.size() < 2 + bytes) throw Error("key file: bad DER");
        length = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            length = length << 8 | static_cast<unsigned char>(rest_[2 + i]);
        }
        header += bytes;
    }
    // Compared by subtraction, which cannot wrap because the header is known to fit, whereas
    // header + length could overflow where size_t has 32 bits.
    if (rest_.size() - header < length) throw Error("key file: DER ends early");
    item.body = rest_.substr(header, length);
    rest_.remove_prefix(header + length);
    return item;
}

DerItem DerReader::Expect(unsigned char tag) {
    DerItem item = Next();
    if (item.tag != tag) throw Error("key file: unexpected DER element");
    return item;
}

// Drops the sign byte, so 00 80 is returned as 80, and zero becomes an empty string.
std::string DerReader::Integer() {
    std::string_view body = Expect(0x02).body;
    if (!body.empty() && (static_cast<unsigned char>(body[0]) & 0x80)) {
        throw Error("key file: negative integer");
    }
    while (!body.empty() && body[0] == 0) body.remove_prefix(1);
    return std::string(body);
}

std::string DerElement(unsigned char tag, std::string_view body) {
    std::string out(1, static_cast<char>(tag));
    std::size_t n = body.size();
    // Lengths up to 127 fit in one byte. Longer ones get a count byte and the minimal big-endian
    // length: 300 is written as 82 01 2C.
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        std::string length;
        for (; n; n >>= 8) length.insert(length.begin(), static_cast<char>(n & 0xFF));
        out += static_cast<char>(0x80 | length.size());
        out += length;
    }
    out += body;
    return out;
}

std::string DerInteger(std::string_view unsignedBytes) {
    std::string body(unsignedBytes);
    while (!body.empty() && body[0] == 0) body.erase(body.begin());
    // DER integers are signed, so 80 becomes 00 80 to stay positive, and zero needs one byte of
    // content.
    if (body.empty() || (static_cast<unsigned char>(body[0]) & 0x80)) body.insert(body.begin(), 0);
    return DerElement(0x02, body);
}

std::string DerSequence(const std::vector<std::string>& items) {
    std::string body;
    for (const std::string& item : items) body += item;
    return DerElement(0x30, body);
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    const char* at = c ? std::char_traits<char>::find(kBase64, 64, c) : nullptr;
    return at ? int(at - kBase64) : -1;
}

}  // namespace

// Decodes the first block with this label and writes *der only on success. Characters outside the
// alphabet, such as the ':' of a header line, make it return false.
bool PemBody(std::string_view text, std::string_view label, std::string* der) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    std::size_t from = text.find(begin);
    if (from == std::string_view::npos) return false;
    from += begin.size();
    std::size_t to = text.find(end, from);
    if (to == std::string_view::npos) return false;
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text.substr(from, to - from)) {
        // Padding can be skipped because the bit count already tells how many whole bytes there
        // are.
        if (c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        int v = Base64Value(c);
        if (v < 0) return false;
        bits = bits << 6 | unsigned(v);
        count += 6;
        // A byte is taken as soon as eight bits are there, and the rest waits in the low bits.
        // "TQ==" gives 19 and 16, which make 1232 in 12 bits; shifted right by 4 that is 77, 'M',
        // and the last 4 bits are dropped.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    *der = std::move(out);
    return true;
}

std::string Pem(std::string_view label, std::string_view der) {
    std::string body;
    for (std::size_t i = 0; i < der.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(der[i]) << 16;
        if (i + 1 < der.size()) v |= static_cast<unsigned char>(der[i + 1]) << 8;
        if (i + 2 < der.size()) v |= static_cast<unsigned char>(der[i + 2]);
        body += kBase64[(v >> 18) & 63];
        body += kBase64[(v >> 12) & 63];
        // Missing input bytes count as zero bits and are marked by '='. The single byte 77 gives
        // "TQ==", and two bytes give one '='.
        body += i + 1 < der.size() ? kBase64[(v >> 6) & 63] : '=';
        body += i + 2 < der.size() ? kBase64[v & 63] : '=';
    }
    std::string out = "-----BEGIN " + std::string(label) + "-----\n";
    // Breaks the text into lines of 64 characters; the last may be shorter.
    for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
    return out + "-----END " + std::string(label) + "-----\n";
}

}  // namespace vesk2::producer::gc
