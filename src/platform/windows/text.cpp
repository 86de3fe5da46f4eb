// UTF-8 <-> UTF-16 with the system's conversions (the UTF-8 code page).
// Malformed input (which the system is asked to refuse) is converted by the
// library's own rules instead, the Linux half's: U+FFFD for each maximal
// subpart. The systems' own replacements differ among themselves, and both
// builds must read the same bytes as the same names.
#include "platform/text.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "platform/windows/wide.h"

namespace vesk2 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at in[i], advancing i past the bytes consumed.
char32_t DecodeUtf8(const unsigned char* in, std::size_t length, std::size_t& i) {
    unsigned char b = in[i++];
    if (b < 0x80) return b;
    int extra;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, cp = b & 0x07;
    } else {
        return kReplacement;
    }
    // The second byte's range rules out overlong forms, surrogates and values
    // above U+10FFFF; a bad byte ends the sequence there (maximal subpart).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    for (int k = 0; k < extra; ++k) {
        unsigned char first = k == 0 ? lo : 0x80, last = k == 0 ? hi : 0xBF;
        if (i >= length || in[i] < first || in[i] > last) return kReplacement;
        cp = (cp << 6) | (in[i++] & 0x3F);
    }
    return cp;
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

std::size_t OwnUtf8ToUtf16(const char* in, std::size_t length, char16_t* out,
                           std::size_t capacity) {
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

std::size_t OwnUtf16ToUtf8(const char16_t* in, std::size_t length, char* out,
                           std::size_t capacity) {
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
        char32_t cp = DecodeUtf16(in, length, i);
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

// The system's conversions take int lengths; longer texts go in pieces
// that never split a character.
constexpr std::size_t kPiece = 1u << 28;

std::size_t Utf8PieceEnd(const char* in, std::size_t begin, std::size_t length) {
    std::size_t end = begin + kPiece;
    if (end >= length) return length;
    // Step back to the first byte of a character.
    std::size_t back = 0;
    while (back < 4 && (static_cast<unsigned char>(in[end]) & 0xC0) == 0x80) --end, ++back;
    return end;
}

std::size_t Utf16PieceEnd(const char16_t* in, std::size_t begin, std::size_t length) {
    std::size_t end = begin + kPiece;
    if (end >= length) return length;
    if (in[end] >= 0xDC00 && in[end] <= 0xDFFF) --end;  // keep a pair together
    return end;
}

// Converts into out when the result fits in capacity; measures otherwise.
// -1 (SIZE_MAX) when the system refuses the input as malformed.
template <class In, class Out, class Convert>
std::size_t ConvertAll(const In* in, std::size_t length, Out* out, std::size_t capacity,
                       std::size_t (*pieceEnd)(const In*, std::size_t, std::size_t),
                       Convert convert) {
    std::size_t total = 0;
    for (std::size_t begin = 0; begin < length;) {
        std::size_t end = pieceEnd(in, begin, length);
        int n = convert(in + begin, int(end - begin), nullptr, 0);
        if (n <= 0) return SIZE_MAX;
        if (out && total + std::size_t(n) <= capacity) {
            convert(in + begin, int(end - begin), out + total, n);
        } else if (out && total < capacity) {
            // Only part of the result fits: convert aside, copy what fits.
            Out* aside = static_cast<Out*>(MemAlloc(std::size_t(n) * sizeof(Out)));
            if (aside) {
                convert(in + begin, int(end - begin), aside, n);
                std::memcpy(out + total, aside, (capacity - total) * sizeof(Out));
                MemFree(aside);
            }
        }
        total += std::size_t(n);
        begin = end;
    }
    return total;
}

int FromUtf8(const char* in, int length, char16_t* out, int capacity) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in, length,
                               reinterpret_cast<wchar_t*>(out), capacity);
}

int ToUtf8Bytes(const char16_t* in, int length, char* out, int capacity) {
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, reinterpret_cast<const wchar_t*>(in),
                               length, out, capacity, nullptr, nullptr);
}

}  // namespace

std::size_t Utf8ToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity) {
    win::KeepLastError keep;
    std::size_t n = ConvertAll(in, length, out, capacity, Utf8PieceEnd, FromUtf8);
    return n != SIZE_MAX ? n : OwnUtf8ToUtf16(in, length, out, capacity);
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t length, char* out, std::size_t capacity) {
    win::KeepLastError keep;
    std::size_t n = ConvertAll(in, length, out, capacity, Utf16PieceEnd, ToUtf8Bytes);
    return n != SIZE_MAX ? n : OwnUtf16ToUtf8(in, length, out, capacity);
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
    // No UTF-8 byte yields more than one UTF-16 unit.
    auto* out = static_cast<char16_t*>(MemAlloc((length + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    std::size_t units = Utf8ToUtf16(in, length, out, length);
    out[units] = u'\0';
    return out;
}

}  // namespace vesk2
