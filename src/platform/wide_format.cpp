// SPDX-License-Identifier: Apache-2.0
#include "platform/wide_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace vesk2::platform {
namespace {

// Where the formatted units go: a growing string, or a fixed buffer that
// counts what does not fit.
class Output {
  public:
    explicit Output(std::u16string* text) : text_(text) {}
    // Leaves `text_` null, which selects the fixed-buffer branch in the other members. A null
    // `buffer` is fine with capacity 0, because then neither Put nor Finish writes to it.
    Output(char16_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    // The buffer branch stores a unit only while a slot stays free for the terminator, but counts
    // it either way. With capacity 4 and the text 12345, the units 1, 2 and 3 are stored and
    // `length_` ends at 5.
    void Put(char16_t c) {
        if (text_) {
            text_->push_back(c);
        } else if (length_ + 1 < capacity_) {
            buffer_[length_] = c;
        }
        ++length_;
    }
    void Put(const char16_t* s, std::size_t n) {
        if (text_) {
            text_->append(s, n);
            length_ += n;
        } else {
            for (std::size_t i = 0; i < n; ++i) Put(s[i]);
        }
    }
    void Fill(char16_t c, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) Put(c);
    }
    // Needed after the last Put in buffer mode, as nothing before it writes the terminator. The
    // NUL goes after the text, or into the last slot when the text was cut: length 5 with capacity
    // 4 puts it at index 3.
    std::size_t Finish() {
        if (!text_ && capacity_ > 0) buffer_[length_ < capacity_ ? length_ : capacity_ - 1] = 0;
        return length_;
    }

  private:
    std::u16string* text_ = nullptr;
    char16_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    // Units produced so far, including those that did not fit, so it can exceed `capacity_`.
    std::size_t length_ = 0;
};

struct Directive {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    // -1 means no precision was given, which differs from an explicit 0: a number then has at
    // least one digit, a text is taken whole and zero padding stays allowed.
    int precision = -1;
    enum Length {
        kNone,
        kChar,
        kShort,
        kLong,
        kLongLong,
        kSize,
        kMax,
        kPtrdiff,
        kInt32,
        kLongDouble,
        kWide
    } length = kNone;
};

// Pads `body` (already including sign and prefix, of which the first
// `prefix` units come before any zero padding) to the width.
void Emit(Output& out, const Directive& directive, const char16_t* body, std::size_t n,
          std::size_t prefix, bool zeroPad) {
    std::size_t width = directive.width > 0 ? std::size_t(directive.width) : 0;
    // Compared before subtracting, since the unsigned difference would wrap for a body longer than
    // the width. Such a body is written whole, without padding.
    std::size_t pad = width > n ? width - n : 0;
    if (directive.left) {
        out.Put(body, n);
        out.Fill(u' ', pad);
    } else if (zeroPad) {
        // For %08d and -42, `n` is 3, `pad` is 5 and `prefix` is 1, which gives -0000042; padding
        // before the sign would break the number.
        out.Put(body, prefix);
        out.Fill(u'0', pad);
        out.Put(body + prefix, n - prefix);
    } else {
        out.Fill(u' ', pad);
        out.Put(body, n);
    }
}

void EmitInteger(Output& out, const Directive& directive, std::uint64_t magnitude, bool negative,
                 bool isSigned, char16_t conv) {
    // A 64-bit value needs at most 22 digits, in octal. They are collected lowest first and copied
    // to `body` in reverse. Zero yields none, so `nd` stays 0.
    char16_t digits[32];
    std::size_t nd = 0;
    unsigned base = conv == u'o' ? 8 : (conv == u'x' || conv == u'X') ? 16 : 10;
    const char* set = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::uint64_t v = magnitude; v != 0; v /= base) digits[nd++] = char16_t(set[v % base]);
    // The default of 1 makes zero print as 0. With an explicit precision of 0, %.0d of zero gives
    // an empty body, which is still padded to the width.
    std::size_t precision = directive.precision >= 0 ? std::size_t(directive.precision) : 1;
    char16_t body[160];
    std::size_t n = 0;
    if (isSigned && negative) {
        body[n++] = u'-';
    } else if (isSigned && directive.plus) {
        body[n++] = u'+';
    } else if (isSigned && directive.space) {
        body[n++] = u' ';
    }
    if (directive.alternate && base == 16 && magnitude != 0) {
        body[n++] = u'0';
        body[n++] = conv;
    }
    std::size_t prefix = n;
    std::size_t zeros = precision > nd ? precision - nd : 0;
    // Octal with # must start with a 0, and one is added only if the precision has not already put
    // it there: 8 prints as 010 with %#o and also with %#.3o.
    if (directive.alternate && base == 8 && zeros == 0 && (nd == 0 || digits[nd - 1] != u'0')) {
        zeros = 1;
    }
    if (zeros > 100) zeros = 100;  // precisions beyond any 64-bit number's digits
    for (std::size_t i = 0; i < zeros; ++i) body[n++] = u'0';
    while (nd > 0) body[n++] = digits[--nd];
    // An explicit precision or left alignment turns the 0 flag off: %08.3d of 5 gives five spaces
    // and 005.
    Emit(out, directive, body, n, prefix,
         directive.zero && !directive.left && directive.precision < 0);
}

void EmitWideText(Output& out, const Directive& directive, const char16_t* s) {
    if (!s) s = u"(null)";
    std::size_t n = 0;
    while (s[n] && (directive.precision < 0 || n < std::size_t(directive.precision))) ++n;
    Emit(out, directive, s, n, 0, false);
}

void EmitNarrowText(Output& out, const Directive& directive, const char* s) {
    if (!s) s = "(null)";
    std::size_t n = 0;
    while (s[n] && (directive.precision < 0 || n < std::size_t(directive.precision))) ++n;
    // Converted in pieces through a fixed buffer, so that the bounded form
    // never allocates.
    std::size_t units = Utf8ToUtf16(s, n, nullptr, 0);
    std::size_t width = directive.width > 0 ? std::size_t(directive.width) : 0;
    std::size_t pad = width > units ? width - units : 0;
    if (!directive.left) out.Fill(u' ', pad);
    std::size_t pos = 0;
    while (pos < n) {
        // Split only before a lead byte, so no sequence is cut in two.
        std::size_t end = pos + 256 < n ? pos + 256 : n;
        while (end < n && end > pos && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
        if (end == pos) end = n;
        char16_t piece[1024];
        std::size_t m = Utf8ToUtf16(s + pos, end - pos, piece, 1024);
        out.Put(piece, m);
        pos = end;
    }
    if (directive.left) out.Fill(u' ', pad);
}

// Rebuilds the directive as a narrow format for snprintf and widens the result unit by unit. `L`
// fits every call, because a double argument is converted to long double by the parameter.
void EmitFloat(Output& out, const Directive& directive, char16_t conv, long double value) {
    char format[32];
    std::size_t f = 0;
    format[f++] = '%';
    if (directive.left) format[f++] = '-';
    if (directive.plus) format[f++] = '+';
    if (directive.space) format[f++] = ' ';
    if (directive.alternate) format[f++] = '#';
    if (directive.zero) format[f++] = '0';
    format[f++] = '*';
    format[f++] = '.';
    format[f++] = '*';
    format[f++] = 'L';
    format[f++] = char(conv);
    format[f] = '\0';
    char text[512];
    // -1 can be handed on as it is: snprintf treats a negative precision from a star as absent, so
    // %f prints its usual six decimals.
    int precision = directive.precision;
    if (precision > 100) precision = 100;
    int width = directive.width > 400 ? 400 : directive.width;
    int n = std::snprintf(text, sizeof text, format, width, precision, value);
    if (n < 0) return;
    std::size_t len = std::size_t(n) < sizeof text ? std::size_t(n) : sizeof text - 1;
    for (std::size_t i = 0; i < len; ++i) out.Put(char16_t(static_cast<unsigned char>(text[i])));
}

// Reads the flags of a directive from `p`; returns what follows them.
const char16_t* ReadFlags(const char16_t* p, Directive& directive) {
    // Flags may come in any order and may repeat. A leading 0 is taken here, so %08d reads as the
    // flag 0 followed by the width 8.
    for (;; ++p) {
        if (*p == u'-')
            directive.left = true;
        else if (*p == u'+')
            directive.plus = true;
        else if (*p == u' ')
            directive.space = true;
        else if (*p == u'#')
            directive.alternate = true;
        else if (*p == u'0')
            directive.zero = true;
        else
            return p;
    }
}

// A decimal count (a width or a precision) added to `value`, which stops
// growing at a hundred million.
const char16_t* ReadCount(const char16_t* p, int& value) {
    while (*p >= u'0' && *p <= u'9') {
        // Testing before the multiplication bounds the result at 99999999 * 10 + 9 = 999999999,
        // which fits an int. Further digits are still stepped over; otherwise one of them would be
        // taken for the conversion letter.
        if (value < 100000000) value = value * 10 + (*p - u'0');
        ++p;
    }
    return p;
}

// The width and the precision, '*' taking each from the arguments: a
// negative width means left alignment, a negative precision none.
const char16_t* ReadWidthAndPrecision(const char16_t* p, Directive& directive, std::va_list& args) {
    // Stars are served before the value itself is read, width first and then precision, so the
    // caller must pass the arguments in that order.
    if (*p == u'*') {
        directive.width = va_arg(args, int);
        if (directive.width < 0) directive.left = true, directive.width = -directive.width;
        ++p;
    } else {
        p = ReadCount(p, directive.width);
    }
    if (*p != u'.') return p;
    ++p;
    // A point with no digits after it means precision 0, as in %.d, and not an absent precision.
    directive.precision = 0;
    if (*p != u'*') return ReadCount(p, directive.precision);
    directive.precision = va_arg(args, int);
    if (directive.precision < 0) directive.precision = -1;
    return p + 1;
}

// Leaves `length` at kNone when no prefix is found. Looking ahead cannot pass the terminator,
// because p[1] is read only after a matching letter and p[2] only after p[1] has matched.
const char16_t* ReadLength(const char16_t* p, Directive& directive) {
    switch (*p) {
        case u'h':
            directive.length = p[1] == u'h' ? Directive::kChar : Directive::kShort;
            return p + (p[1] == u'h' ? 2 : 1);
        case u'l':
            directive.length = p[1] == u'l' ? Directive::kLongLong : Directive::kLong;
            return p + (p[1] == u'l' ? 2 : 1);
        case u'w':
            directive.length = Directive::kWide;
            return p + 1;
        case u'L':
            directive.length = Directive::kLongDouble;
            return p + 1;
        case u'z':
            directive.length = Directive::kSize;
            return p + 1;
        case u'j':
            directive.length = Directive::kMax;
            return p + 1;
        case u't':
            directive.length = Directive::kPtrdiff;
            return p + 1;
        case u'I':
            if (p[1] == u'6' && p[2] == u'4') {
                directive.length = Directive::kLongLong;
                return p + 3;
            }
            if (p[1] == u'3' && p[2] == u'2') {
                directive.length = Directive::kInt32;
                return p + 3;
            }
            directive.length = Directive::kSize;
            return p + 1;
        default:
            return p;
    }
}

// `raw`, the argument as passed, narrowed to the type the length names and
// widened to 64 bits again: sign-extended through `Signed`, zero-extended
// through `Unsigned`.
template <typename Signed, typename Unsigned, typename Passed>
std::uint64_t Widened(Passed raw, bool isSigned) {
    // The inner cast drops the bits above the named type and its signedness decides what refills
    // them: 0x1FF passed with hh becomes 255 for %hhu and -1 for %hhd.
    if (isSigned) return static_cast<std::uint64_t>(std::int64_t(static_cast<Signed>(raw)));
    return std::uint64_t(static_cast<Unsigned>(raw));
}

// The integer argument of the directive's length, as its 64-bit pattern
// (two's complement for %d and %i). char and short arrive promoted to int.
std::uint64_t TakeInteger(std::va_list& args, Directive::Length length, bool isSigned) {
    // The type given to va_arg must match what the caller passed, since it also decides how the
    // list advances. A mismatch would spoil this argument and possibly those after it.
    switch (length) {
        case Directive::kChar:
            return Widened<signed char, unsigned char>(va_arg(args, int), isSigned);
        case Directive::kShort:
            return Widened<short, unsigned short>(va_arg(args, int), isSigned);
        case Directive::kLong:
            return Widened<long, unsigned long>(va_arg(args, unsigned long), isSigned);
        case Directive::kLongLong:
            return Widened<long long, unsigned long long>(va_arg(args, unsigned long long),
                                                          isSigned);
        case Directive::kSize:
            return Widened<std::int64_t, std::size_t>(va_arg(args, std::size_t), isSigned);
        case Directive::kMax:
            return Widened<std::intmax_t, std::uintmax_t>(va_arg(args, std::uintmax_t), isSigned);
        case Directive::kPtrdiff:
            return Widened<std::ptrdiff_t, std::uint64_t>(va_arg(args, std::ptrdiff_t), isSigned);
        // Reached without a length and with I32, but also with w and L, which do not change the
        // size of an integer here.
        default:
            return Widened<int, unsigned>(va_arg(args, unsigned), isSigned);
    }
}

// %d %i %u %o %x %X: one reading of the argument for every length, signed
// or not.
void ConvertInteger(Output& out, const Directive& directive, char16_t conv, std::va_list& args) {
    const bool isSigned = conv == u'd' || conv == u'i';
    const std::uint64_t bits = TakeInteger(args, directive.length, isSigned);
    const bool negative = isSigned && static_cast<std::int64_t>(bits) < 0;
    // Negating the unsigned pattern works for every value: the smallest 64-bit integer,
    // 0x8000000000000000, gives the magnitude 9223372036854775808, which int64_t cannot hold.
    EmitInteger(out, directive, negative ? 0 - bits : bits, negative, isSigned,
                isSigned ? u'd' : conv);
}

// %c %C %s %S: `h` (and the upper-case form without `l` or `w`) takes
// narrow text, the others UTF-16.
bool NarrowArgument(const Directive& directive, bool upperCase) {
    return directive.length == Directive::kShort ||
           (upperCase && directive.length != Directive::kLong &&
            directive.length != Directive::kWide);
}

void ConvertCharacter(Output& out, const Directive& directive, bool upperCase, std::va_list& args) {
    const int value = va_arg(args, int);
    // A narrow byte is not decoded; it becomes the unit of the same value. The cast to unsigned
    // char is needed because a signed char holding 0xE9 arrives as -23, which would otherwise turn
    // into 0xFFE9.
    const char16_t unit = NarrowArgument(directive, upperCase)
                              ? char16_t(static_cast<unsigned char>(value))
                              : char16_t(value);
    Emit(out, directive, &unit, 1, 0, false);
}

void ConvertText(Output& out, const Directive& directive, bool upperCase, std::va_list& args) {
    if (NarrowArgument(directive, upperCase)) {
        EmitNarrowText(out, directive, va_arg(args, const char*));
    } else {
        EmitWideText(out, directive, va_arg(args, const char16_t*));
    }
}

// Formats one conversion; false when `conv` is none, for the caller to copy
// the directive as written.
bool Convert(Output& out, const Directive& directive, char16_t conv, std::va_list& args) {
    switch (conv) {
        case u'%':
            out.Put(u'%');
            return true;
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            ConvertInteger(out, directive, conv, args);
            return true;
        case u'p': {
            // Precision 16 fills up with zeros to all 16 digits and, being explicit, disables the
            // 0 flag. Clearing `alternate` keeps out a 0X prefix. Width and left alignment still
            // apply.
            Directive ptr = directive;
            ptr.precision = 16;
            ptr.alternate = false;
            EmitInteger(out, ptr, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), false,
                        false, u'X');
            return true;
        }
        case u'c':
        case u'C':
            ConvertCharacter(out, directive, conv == u'C', args);
            return true;
        case u's':
        case u'S':
            ConvertText(out, directive, conv == u'S', args);
            return true;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            // The argument must be read as the type that was passed, long double only with L; both
            // branches then convert to long double.
            EmitFloat(out, directive, conv,
                      directive.length == Directive::kLongDouble ? va_arg(args, long double)
                                                                 : va_arg(args, double));
            return true;
        // The pointer is taken off the list so that the next directive reads its own argument.
        case u'n':
            (void)va_arg(args, void*);
            return true;
        // No value is taken from the list here, though stars in the directive have already used up
        // theirs.
        default:
            return false;
    }
}

// `args` is a va_list of the caller's own (a copy), so that the readers of
// the directive's parts take their arguments from one list in turn.
void Format(Output& out, const char16_t* format, std::va_list& args) {
    if (!format) return;
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            out.Put(*p++);
            continue;
        }
        // Kept so that a directive that cannot be formatted can be copied from its percent sign
        // on.
        const char16_t* start = p++;
        Directive directive;
        p = ReadFlags(p, directive);
        p = ReadWidthAndPrecision(p, directive, args);
        p = ReadLength(p, directive);
        const char16_t conv = *p;
        if (conv == 0) {  // the format ends inside a conversion: copy it as written
            out.Put(start, std::size_t(p - start));
            break;
        }
        ++p;
        // `p` is already past the conversion letter, so the copy includes it: %5y comes out as
        // %5y.
        if (!Convert(out, directive, conv, args)) out.Put(start, std::size_t(p - start));
    }
}

}  // namespace

void WideFormatV(std::u16string* out, const char16_t* format, std::va_list args) {
    // Cleared before the arguments are read, so no text argument may point into `*out`. A null
    // format leaves it empty.
    out->clear();
    Output sink(out);
    // Where va_list is an array type, the parameter has decayed to a pointer and could not bind to
    // Format's reference. The copy can, and it leaves the caller's list where it was.
    std::va_list copy;
    va_copy(copy, args);
    Format(sink, format, copy);
    va_end(copy);
}

void WideFormat(std::u16string* out, const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    WideFormatV(out, format, args);
    va_end(args);
}

std::u16string WideFormatted(const char16_t* format, ...) {
    std::u16string out;
    std::va_list args;
    va_start(args, format);
    WideFormatV(&out, format, args);
    va_end(args);
    return out;
}

std::size_t WideFormatBoundedV(char16_t* out, std::size_t capacity, const char16_t* format,
                               std::va_list args) {
    // With capacity 0 `out` is not touched and may be null, which measures the text. A result of
    // `capacity` or more means that the text was cut.
    Output sink(out, capacity);
    std::va_list copy;
    va_copy(copy, args);
    Format(sink, format, copy);
    va_end(copy);
    return sink.Finish();
}

std::size_t WideFormatBounded(char16_t* out, std::size_t capacity, const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::size_t n = WideFormatBoundedV(out, capacity, format, args);
    va_end(args);
    return n;
}

}  // namespace vesk2::platform
