// SPDX-License-Identifier: Apache-2.0
// The format of a log line, checked at compile time against the types of
// its arguments. The directives are those of platform/wide_format.h; each
// argument must have the size and kind its directive reads:
//
//   %s %ls %ws        const char16_t*        %hs %S    const char*
//   %d %i %u %o %x %X an integer of the size the length modifier names:
//                     none, h, hh: int; l: long (32-bit in the Windows
//                     build); ll, I64, j: 64 bits; I32: 32 bits; z, t:
//                     size_t
//   %c %lc %hc %C     an integer no wider than int
//   %p %n             a pointer
//   %e %f %g %a       a floating-point number (and the upper-case forms)
//   * (width, precision)  an int
//
// A format that does not match (a directive too many or too few, an
// argument of another kind or size, an unknown conversion) does not
// compile: the consteval constructor cannot finish.
#pragma once

#include <cstddef>
#include <type_traits>

namespace vesk2::log {

// What an argument is, as far as a directive can read it.
struct ArgumentKind {
    enum Class : unsigned char { kInvalid, kWideText, kNarrowText, kPointer, kInteger, kFloating };
    Class kind = kInvalid;
    std::size_t size = 0;  // of an integer after the default promotions
};

template <class T>
consteval ArgumentKind KindOf() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<U>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_same_v<Pointee, char16_t>) return {ArgumentKind::kWideText, 0};
        if constexpr (std::is_same_v<Pointee, char>) return {ArgumentKind::kNarrowText, 0};
        return {ArgumentKind::kPointer, 0};
    } else if constexpr (std::is_enum_v<U>) {
        return KindOf<std::underlying_type_t<U>>();
    } else if constexpr (std::is_integral_v<U>) {
        return {ArgumentKind::kInteger, sizeof(U) < sizeof(int) ? sizeof(int) : sizeof(U)};
    } else if constexpr (std::is_floating_point_v<U>) {
        return {ArgumentKind::kFloating, 0};
    } else {
        return {};
    }
}

namespace detail {

// Reached only when a format does not match its arguments: calling a
// function that is not constexpr ends the constant evaluation, and the
// compiler reports this name.
inline void LogFormatDoesNotMatchItsArguments() {}

constexpr bool IsFlag(char16_t c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}
constexpr bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The kinds a directive reads, in order, into `out`; false for a directive
// the formatter does not know.
struct Reads {
    ArgumentKind kinds[3];
    int count = 0;
    constexpr void Add(ArgumentKind k) { kinds[count++] = k; }
};

constexpr bool ParseDirective(const char16_t*& p, Reads& reads) {
    while (IsFlag(*p)) ++p;
    if (*p == u'*') {
        reads.Add({ArgumentKind::kInteger, sizeof(int)});
        ++p;
    } else {
        while (IsDigit(*p)) ++p;
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            reads.Add({ArgumentKind::kInteger, sizeof(int)});
            ++p;
        } else {
            while (IsDigit(*p)) ++p;
        }
    }
    // The length modifier: the size an integer directive reads.
    std::size_t size = sizeof(int);
    bool narrow = false, wide = false;
    if (p[0] == u'h' && p[1] == u'h') {
        p += 2;
    } else if (p[0] == u'h') {
        narrow = true;
        ++p;
    } else if (p[0] == u'l' && p[1] == u'l') {
        size = 8;
        p += 2;
    } else if (p[0] == u'l') {
        size = sizeof(long);
        wide = true;
        ++p;
    } else if (p[0] == u'w') {
        wide = true;
        ++p;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        size = 8;
        p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
        size = 4;
        p += 3;
    } else if (p[0] == u'j') {
        size = 8;
        ++p;
    } else if (p[0] == u'z' || p[0] == u't') {
        size = sizeof(std::size_t);
        ++p;
    }
    switch (*p) {
        case u's':
            reads.Add({narrow ? ArgumentKind::kNarrowText : ArgumentKind::kWideText, 0});
            break;
        case u'S':
            reads.Add({wide ? ArgumentKind::kWideText : ArgumentKind::kNarrowText, 0});
            break;
        case u'c':
        case u'C':
            reads.Add({ArgumentKind::kInteger, sizeof(int)});
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            reads.Add({ArgumentKind::kInteger, size});
            break;
        case u'p':
        case u'n':
            reads.Add({ArgumentKind::kPointer, 0});
            break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            reads.Add({ArgumentKind::kFloating, 0});
            break;
        default:
            return false;
    }
    ++p;
    return true;
}

constexpr bool Accepts(ArgumentKind wanted, ArgumentKind given) {
    if (wanted.kind == ArgumentKind::kPointer)
        return given.kind == ArgumentKind::kPointer || given.kind == ArgumentKind::kWideText ||
               given.kind == ArgumentKind::kNarrowText;
    if (wanted.kind != given.kind) return false;
    return wanted.kind != ArgumentKind::kInteger || wanted.size == given.size;
}

constexpr bool Matches(const char16_t* format, const ArgumentKind* given, std::size_t count) {
    std::size_t next = 0;
    for (const char16_t* p = format; *p;) {
        if (*p++ != u'%') continue;
        if (*p == u'%') {
            ++p;
            continue;
        }
        Reads reads;
        if (!ParseDirective(p, reads)) return false;
        for (int i = 0; i < reads.count; ++i) {
            if (next >= count || !Accepts(reads.kinds[i], given[next])) return false;
            ++next;
        }
    }
    return next == count;
}

}  // namespace detail

// A log format that reads arguments of the types Args.
template <class... Args>
class CheckedFormat {
  public:
    template <std::size_t N>
    consteval CheckedFormat(const char16_t (&format)[N])  // NOLINT(google-explicit-constructor)
        : text_(format) {
        constexpr ArgumentKind kinds[] = {KindOf<Args>()..., ArgumentKind{}};
        if (!detail::Matches(format, kinds, sizeof...(Args)))
            detail::LogFormatDoesNotMatchItsArguments();
    }
    constexpr const char16_t* text() const { return text_; }

  private:
    const char16_t* text_;
};

}  // namespace vesk2::log
