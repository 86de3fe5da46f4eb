// UTF-8 <-> UTF-16 with the system's conversions (the UTF-8 code page).
// Malformed input becomes U+FFFD, as the system converts it.
#include "platform/text.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "platform/memory.h"

namespace vesk2 {
namespace {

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
template <class In, class Out, class Convert>
std::size_t ConvertAll(const In* in, std::size_t length, Out* out, std::size_t capacity,
                       std::size_t (*pieceEnd)(const In*, std::size_t, std::size_t),
                       Convert convert) {
    std::size_t total = 0;
    for (std::size_t begin = 0; begin < length;) {
        std::size_t end = pieceEnd(in, begin, length);
        int n = convert(in + begin, int(end - begin), nullptr, 0);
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
    return MultiByteToWideChar(CP_UTF8, 0, in, length, reinterpret_cast<wchar_t*>(out), capacity);
}

int ToUtf8Bytes(const char16_t* in, int length, char* out, int capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(in), length, out,
                               capacity, nullptr, nullptr);
}

}  // namespace

std::size_t Utf8ToUtf16(const char* in, std::size_t length, char16_t* out, std::size_t capacity) {
    return ConvertAll(in, length, out, capacity, Utf8PieceEnd, FromUtf8);
}

std::size_t Utf16ToUtf8(const char16_t* in, std::size_t length, char* out, std::size_t capacity) {
    return ConvertAll(in, length, out, capacity, Utf16PieceEnd, ToUtf8Bytes);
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
