// SPDX-License-Identifier: Apache-2.0
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"

namespace vesk2::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The shape of a UTF-8 sequence by its first byte: the number of bytes that
// follow (-1: the byte starts none) and the range of the second byte, which
// rules out overlong forms, surrogates and values above U+10FFFF.
struct SequenceRule {
    int extra;
    unsigned char lo, hi;
};

SequenceRule RuleFor(unsigned char b) {
    SequenceRule rule{-1, 0x80, 0xBF};
    if (b >= 0xC2 && b <= 0xDF) rule.extra = 1;
    if (b >= 0xE0 && b <= 0xEF) rule.extra = 2;
    if (b >= 0xF0 && b <= 0xF4) rule.extra = 3;
    if (b == 0xE0) rule.lo = 0xA0;
    if (b == 0xED) rule.hi = 0x9F;
    if (b == 0xF0) rule.lo = 0x90;
    if (b == 0xF4) rule.hi = 0x8F;
    return rule;
}

// Whether `b` may be the byte after the first k + 1 of a sequence of `rule`.
bool Continues(const SequenceRule& rule, int k, unsigned char b) {
    return b >= (k == 0 ? rule.lo : 0x80) && b <= (k == 0 ? rule.hi : 0xBF);
}

// Decodes one code point at in[i], advancing i past the bytes consumed.
char32_t DecodeUtf8(const unsigned char* in, std::size_t length, std::size_t& i) {
    unsigned char b = in[i++];
    if (b < 0x80) return b;
    const SequenceRule rule = RuleFor(b);
    if (rule.extra < 0) return kReplacement;
    char32_t cp = b & (0x7F >> (rule.extra + 1));
    // A bad byte ends the sequence there (maximal subpart).
    for (int k = 0; k < rule.extra; ++k) {
        if (i >= length || !Continues(rule, k, in[i])) return kReplacement;
        cp = (cp << 6) | (in[i++] & 0x3F);
    }
    return cp;
}

// Whether a well-formed sequence starts at in[i] (of at least 1 byte).
bool WellFormedAt(const unsigned char* in, std::size_t length, std::size_t i) {
    if (in[i] < 0x80) return true;
    const SequenceRule rule = RuleFor(in[i]);
    if (rule.extra < 0 || length - i <= std::size_t(rule.extra)) return false;
    for (int k = 0; k < rule.extra; ++k) {
        if (!Continues(rule, k, in[i + 1 + k])) return false;
    }
    return true;
}

// The units for undecodable bytes of names, and their bytes.
constexpr char16_t kEscapeFirst = 0xDC80, kEscapeLast = 0xDCFF;
bool IsEscape(char16_t u) {
    return u >= kEscapeFirst && u <= kEscapeLast;
}
unsigned char EscapedByte(char16_t u) {
    return static_cast<unsigned char>(u - 0xDC00);
}

// Whether the escapes from in[i] on stand for bytes that would decode as a
// well-formed sequence: the name they would give is not the one in hand.
bool EscapesFormSequence(const char16_t* in, std::size_t length, std::size_t i) {
    const SequenceRule rule = RuleFor(EscapedByte(in[i]));
    if (rule.extra < 0 || length - i <= std::size_t(rule.extra)) return false;
    for (int k = 0; k < rule.extra; ++k) {
        char16_t u = in[i + 1 + k];
        if (!IsEscape(u) || !Continues(rule, k, EscapedByte(u))) return false;
    }
    return true;
}

char32_t DecodeUtf16(const char16_t* in, std::size_t length, std::size_t& i) {
    char16_t u = in[i++];
    if (u < 0xD800 || u > 0xDFFF) return u;
    if (u >= 0xDC00) return kReplacement;
    if (i >= length || in[i] < 0xDC00 || in[i] > 0xDFFF) return kReplacement;
    char16_t lo = in[i++];
    return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (lo - 0xDC00);
}

// The end of the run of ASCII characters (below 0x80) that starts at i,
// tested 8 bytes at a time.
template <class Unit>
std::size_t AsciiRunEnd(const Unit* in, std::size_t i, std::size_t length) {
    constexpr std::size_t kStep = 8 / sizeof(Unit);
    constexpr std::uint64_t kHigh =
        sizeof(Unit) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
    while (length - i >= kStep) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        if (word & kHigh) break;
        i += kStep;
    }
    while (i < length && in[i] < 0x80) ++i;
    return i;
}

// UTF-8 to UTF-16; with kNames the conversion of names, in which each byte
// that starts no well-formed sequence becomes its own escape unit.
template <bool kNames>
std::size_t BytesToUnits(const char* in, std::size_t length, char16_t* out, std::size_t capacity) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::size_t i = 0, n = 0;
    auto put = [&](char16_t u) {
        if (out && n < capacity) out[n] = u;
        ++n;
    };
    while (i < length) {
        // A run of ASCII bytes, one unit each: the usual case, without
        // decoding.
        std::size_t run = AsciiRunEnd(bytes, i, length);
        if (run > i) {
            if (out && n < capacity) {
                std::size_t room = std::min(capacity - n, run - i);
                for (std::size_t k = 0; k < room; ++k) out[n + k] = char16_t(bytes[i + k]);
            }
            n += run - i;
            i = run;
            continue;
        }
        if (kNames && !WellFormedAt(bytes, length, i)) {
            put(char16_t(0xDC00 + bytes[i++]));
            continue;
        }
        char32_t cp = DecodeUtf8(bytes, length, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    return n;
}

// UTF-16 to UTF-8; with kNames the way back of the conversion of names:
// escape units become their bytes, and a text that no name converts to
// gives kNoNativeForm.
template <bool kNames>
std::size_t UnitsToBytes(const char16_t* in, std::size_t length, char* out, std::size_t capacity) {
    std::size_t i = 0, n = 0;
    auto put = [&](unsigned v) {
        if (out && n < capacity) out[n] = char(v);
        ++n;
    };
    while (i < length) {
        // A run of ASCII units, one byte each.
        std::size_t run = AsciiRunEnd(in, i, length);
        if (run > i) {
            if (out && n < capacity) {
                std::size_t room = std::min(capacity - n, run - i);
                for (std::size_t k = 0; k < room; ++k) out[n + k] = char(in[i + k]);
            }
            n += run - i;
            i = run;
            continue;
        }
        if (kNames && IsEscape(in[i])) {
            if (EscapesFormSequence(in, length, i)) return kNoNativeForm;
            put(EscapedByte(in[i++]));
            continue;
        }
        const char16_t first = in[i];
        char32_t cp = DecodeUtf16(in, length, i);
        // Any other unpaired surrogate: no name of the system reads so.
        if (kNames && cp == kReplacement && first != kReplacement) return kNoNativeForm;
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return n;
}

}  // namespace

std::size_t Utf8ToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity) {
    return BytesToUnits<false>(in, length, out, capacity);
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t length, char* out, std::size_t capacity) {
    return UnitsToBytes<false>(in, length, out, capacity);
}

std::size_t NativeToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity) {
    return BytesToUnits<true>(in, length, out, capacity);
}

std::size_t Utf16ToNative(const char16_t* in, std::size_t length, char* out, std::size_t capacity) {
    return UnitsToBytes<true>(in, length, out, capacity);
}

std::u16string NativeToUtf16(std::string_view name) {
    std::u16string out(NativeToUtf16(name.data(), name.size(), nullptr, 0), u'\0');
    NativeToUtf16(name.data(), name.size(), out.data(), out.size());
    return out;
}

bool Utf16ToNative(std::u16string_view name, std::string* out) {
    std::size_t bytes = Utf16ToNative(name.data(), name.size(), nullptr, 0);
    if (bytes == kNoNativeForm) return false;
    out->assign(bytes, '\0');
    Utf16ToNative(name.data(), name.size(), out->data(), out->size());
    return true;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out(Utf8ToUtf16(text.data(), text.size(), nullptr, 0), u'\0');
    Utf8ToUtf16(text.data(), text.size(), out.data(), out.size());
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out(Utf16ToUtf8(text.data(), text.size(), nullptr, 0), '\0');
    Utf16ToUtf8(text.data(), text.size(), out.data(), out.size());
    return out;
}

std::size_t WideLength(const char16_t* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

char* NewUtf8Copy(const char16_t* in, std::size_t length) {
    std::size_t bytes = Utf16ToUtf8(in, length, nullptr, 0);
    auto* out = static_cast<char*>(MemAlloc(bytes + 1));
    if (!out) return nullptr;
    Utf16ToUtf8(in, length, out, bytes);
    out[bytes] = '\0';
    return out;
}

char16_t* NewUtf16Copy(const char* in, std::size_t length) {
    // No UTF-8 byte yields more than one UTF-16 unit, so one pass into a
    // block of `length` units converts without measuring first.
    auto* out = static_cast<char16_t*>(MemAlloc((length + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    std::size_t units = Utf8ToUtf16(in, length, out, length);
    out[units] = u'\0';
    return out;
}

}  // namespace vesk2::platform
