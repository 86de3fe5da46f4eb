// SPDX-License-Identifier: Apache-2.0
#include "der.h"

namespace tessl {
namespace {

constexpr std::uint8_t kSequence = 0x30, kInteger = 0x02, kBitString = 0x03;
// rsaEncryption (1.2.840.113549.1.1.1) with its NULL parameters.
constexpr std::uint8_t kRsaAlgorithm[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                          0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
// id-dsa (1.2.840.10040.4.1); its parameters p, q, g follow.
constexpr std::uint8_t kDsaOid[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};

// Tag and length: the short form below 128, else 0x80 | count and the
// count's bytes.
std::size_t HeaderLength(std::size_t content) {
    if (content < 0x80) return 2;
    std::size_t n = 2;
    for (std::size_t rest = content; rest > 0; rest >>= 8) ++n;
    return n;
}
std::size_t Tlv(std::size_t content) {
    return HeaderLength(content) + content;
}
// An INTEGER's content: the value's bytes, a zero in front when the top
// bit is set (the value is non-negative), one zero byte for zero.
std::size_t IntegerContent(const Integer& v) {
    if (v.IsZero()) return 1;
    return v.length() + ((v.bytes()[0] & 0x80) ? 1 : 0);
}
std::size_t IntegerTlv(const Integer& v) {
    return Tlv(IntegerContent(v));
}

// The lengths of the parts, from the innermost out.
struct Layout {
    std::size_t algorithm;  // AlgorithmIdentifier content
    std::size_t dsaParams;  // Dss-Parms content (DSA)
    std::size_t keyBits;    // BIT STRING content: the unused-bits byte and the key
    std::size_t rsaKey;     // RSAPublicKey content (RSA)
    std::size_t total;      // SubjectPublicKeyInfo content
};

Layout LayoutOf(const Key& key) {
    Layout l{};
    if (key.type == TESSL_KEY_TYPE_RSA) {
        l.rsaKey = IntegerTlv(key.n) + IntegerTlv(key.e);
        l.algorithm = sizeof kRsaAlgorithm;
        l.keyBits = 1 + Tlv(l.rsaKey);
    } else {
        l.dsaParams = IntegerTlv(key.p) + IntegerTlv(key.q) + IntegerTlv(key.g);
        l.algorithm = sizeof kDsaOid + Tlv(l.dsaParams);
        l.keyBits = 1 + IntegerTlv(key.y);
    }
    l.total = Tlv(l.algorithm) + Tlv(l.keyBits);
    return l;
}

class Writer {
  public:
    explicit Writer(std::uint8_t* out) : at_(out) {}
    void Header(std::uint8_t tag, std::size_t content) {
        *at_++ = tag;
        if (content < 0x80) {
            *at_++ = static_cast<std::uint8_t>(content);
            return;
        }
        std::size_t count = HeaderLength(content) - 2;
        *at_++ = static_cast<std::uint8_t>(0x80 | count);
        for (std::size_t i = count; i-- > 0;)
            *at_++ = static_cast<std::uint8_t>(content >> (8 * i));
    }
    void Bytes(const std::uint8_t* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) *at_++ = bytes[i];
    }
    void Byte(std::uint8_t b) { *at_++ = b; }
    void Int(const Integer& v) {
        Header(kInteger, IntegerContent(v));
        if (v.IsZero() || (v.bytes()[0] & 0x80)) Byte(0);
        Bytes(v.bytes(), v.length());
    }

  private:
    std::uint8_t* at_;
};

}  // namespace

std::size_t SpkiLength(const Key& key) {
    return Tlv(LayoutOf(key).total);
}

void WriteSpki(const Key& key, std::uint8_t* out) {
    const Layout l = LayoutOf(key);
    Writer w(out);
    w.Header(kSequence, l.total);
    w.Header(kSequence, l.algorithm);
    if (key.type == TESSL_KEY_TYPE_RSA) {
        w.Bytes(kRsaAlgorithm, sizeof kRsaAlgorithm);
        w.Header(kBitString, l.keyBits);
        w.Byte(0);
        w.Header(kSequence, l.rsaKey);
        w.Int(key.n);
        w.Int(key.e);
    } else {
        w.Bytes(kDsaOid, sizeof kDsaOid);
        w.Header(kSequence, l.dsaParams);
        w.Int(key.p);
        w.Int(key.q);
        w.Int(key.g);
        w.Header(kBitString, l.keyBits);
        w.Byte(0);
        w.Int(key.y);
    }
}

}  // namespace tessl
