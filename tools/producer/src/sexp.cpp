// SPDX-License-Identifier: Apache-2.0
// Encoders and strict readers of S-expressions.
#include "producer/sexp.h"

#include <cctype>
#include <cstdio>

#include "producer/error.h"

namespace vesk2::producer {
namespace {

// Atoms longer than this are refused by the library's readers.
constexpr std::size_t kMaxAtom = 8192;
// Nesting deeper than this is refused here, so hostile input cannot exhaust
// the stack.
constexpr int kMaxDepth = 256;

// The texts must match the ones ReadAtomAt accepts, or a file encoding could not be read back.
// Hint::None gives "", so callers append the result without testing for it.
const char* HintText(Hint hint) {
    switch (hint) {
        case Hint::Bin:
            return "[bin]";
        case Hint::Utf8:
            return "[utf-8]";
        case Hint::Num:
            return "[num]";
        case Hint::None:
            break;
    }
    return "";
}

// A verbatim node is pasted unchanged, so `hints` does not reach inside it: display hints already
// in its bytes stay even in Canonical. Atom "abc" with Hint::Bin gives "[bin]3:abc" with hints and
// "3:abc" without.
void Encode(const Sexp& e, bool hints, std::string& out) {
    if (e.verbatim) {
        out += e.bytes;
        return;
    }
    if (e.isList) {
        out += '(';
        for (const Sexp& item : e.items) Encode(item, hints, out);
        out += ')';
        return;
    }
    if (hints) out += HintText(e.hint);
    out += std::to_string(e.bytes.size());
    out += ':';
    out += e.bytes;
}

// The length Encode gives, so that the encoding is made in one allocation
// (a body of tens of megabytes would otherwise be copied as it grows).
std::size_t EncodedSize(const Sexp& e, bool hints) {
    // The branches mirror those of Encode and must change with them. A wrong size would cost a
    // reallocation or spare memory, not a wrong encoding.
    if (e.verbatim) return e.bytes.size();
    if (e.isList) {
        std::size_t size = 2;
        for (const Sexp& item : e.items) size += EncodedSize(item, hints);
        return size;
    }
    // For "[bin]3:abc" this is 1 digit + 1 colon + 3 bytes = 5, and the hint adds 5 more.
    std::size_t size = std::to_string(e.bytes.size()).size() + 1 + e.bytes.size();
    return hints ? size + std::string_view(HintText(e.hint)).size() : size;
}

// Atoms go out raw, without length, hint or quotes, so a list holding the one atom "a b" prints
// like a list of a and b. A verbatim node is parsed first, which throws Error unless its bytes are
// exactly one expression.
void Print(const Sexp& e, std::string& out) {
    if (e.verbatim) {
        Print(ReadOne(e.bytes), out);
        return;
    }
    if (!e.isList) {
        out += e.bytes;
        return;
    }
    out += '(';
    for (std::size_t i = 0; i < e.items.size(); ++i) {
        if (i) out += ' ';
        Print(e.items[i], out);
    }
    out += ')';
}

bool IsToken(std::string_view bytes) {
    // An empty atom would vanish if printed bare. Render shows it as "" instead, because
    // IsPrintable accepts it.
    if (bytes.empty()) return false;
    for (unsigned char c : bytes) {
        if (c <= 0x20 || c >= 0x7F || c == '(' || c == ')' || c == '"' || c == '#' || c == '[' ||
            c == ']')
            return false;
    }
    return true;
}

bool IsPrintable(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
}

void Render(const Sexp& e, std::string& out) {
    if (e.verbatim) {
        Render(ReadOne(e.bytes), out);
        return;
    }
    if (e.isList) {
        out += '(';
        for (std::size_t i = 0; i < e.items.size(); ++i) {
            if (i) out += ' ';
            Render(e.items[i], out);
        }
        out += ')';
        return;
    }
    out += HintText(e.hint);
    // A one-byte number is shown in decimal: byte 0x2A gives [num]42. Longer or empty ones take
    // the branches below like other atoms.
    if (e.hint == Hint::Num && e.bytes.size() == 1) {
        out += std::to_string(static_cast<unsigned char>(e.bytes[0]));
    } else if (IsToken(e.bytes)) {
        out += e.bytes;
    } else if (IsPrintable(e.bytes)) {
        out += '"';
        out += e.bytes;
        out += '"';
    } else {
        static const char digits[] = "0123456789abcdef";
        // Bytes that fit neither form are shown in hex: 0x0A 0xFF gives #0aff#.
        out += '#';
        for (unsigned char c : e.bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        out += '#';
    }
}

[[noreturn]] void Fail(const std::string& what, std::size_t pos) {
    throw Error("malformed S-expression: " + what + " at byte " + std::to_string(pos));
}

// Moves pos past the atom it returns. For "[bin]3:abc" from 0, the hint ends at 5, the colon is at
// 6, the bytes start at 7 and pos ends at 10.
Sexp ReadAtomAt(std::string_view in, std::size_t& pos) {
    Sexp atom;
    if (pos < in.size() && in[pos] == '[') {
        std::size_t end = in.find(']', pos);
        if (end == std::string_view::npos) Fail("unclosed display hint", pos);
        std::string_view text = in.substr(pos + 1, end - pos - 1);
        if (text == "bin") {
            atom.hint = Hint::Bin;
        } else if (text == "utf-8") {
            atom.hint = Hint::Utf8;
        } else if (text == "num") {
            atom.hint = Hint::Num;
        } else {
            Fail("unknown display hint", pos);
        }
        pos = end + 1;
    }
    std::size_t start = pos;
    std::size_t length = 0;
    while (pos < in.size() && std::isdigit(static_cast<unsigned char>(in[pos]))) {
        length = length * 10 + static_cast<std::size_t>(in[pos] - '0');
        // Checked at each digit, so length cannot overflow: a fifth digit is refused whatever its
        // value, "8192" passes and "8193" fails.
        if (pos - start >= 4 || length > kMaxAtom) Fail("atom too long", start);
        ++pos;
    }
    if (pos == start) Fail("expected an atom length", pos);
    if (pos >= in.size() || in[pos] != ':') Fail("expected ':'", pos);
    ++pos;
    // The ':' was found inside the input, so pos is at most in.size() here and the subtraction
    // cannot wrap.
    if (in.size() - pos < length) Fail("atom runs past the end", pos);
    atom.bytes.assign(in.substr(pos, length));
    pos += length;
    return atom;
}

// Nothing skips white space, so a blank between elements is an error. The outermost expression has
// depth 0, and atoms count too: an atom directly inside 257 nested lists has depth 257 and is
// refused.
Sexp ReadAt(std::string_view in, std::size_t& pos, int depth) {
    if (depth > kMaxDepth) Fail("nesting too deep", pos);
    if (pos >= in.size()) Fail("unexpected end", pos);
    if (in[pos] != '(') return ReadAtomAt(in, pos);
    ++pos;
    Sexp list = List();
    for (;;) {
        if (pos >= in.size()) Fail("unclosed list", pos);
        if (in[pos] == ')') {
            ++pos;
            return list;
        }
        list.items.push_back(ReadAt(in, pos, depth + 1));
    }
}

// Unlike std::isspace, the answer does not depend on the locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpace(std::string_view in, std::size_t& pos) {
    while (pos < in.size() && IsSpace(in[pos])) ++pos;
}

// Returns an empty atom and leaves pos alone when a space, a parenthesis or the end comes first. A
// loop calling it must rule those out beforehand, or it would never advance.
Sexp Token(std::string_view in, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < in.size() && !IsSpace(in[pos]) && in[pos] != '(' && in[pos] != ')') ++pos;
    return Atom(in.substr(start, pos - start));
}

// Depth counts lists only, unlike in ReadAt. A parenthesis also ends a token, so "(a(b)c)" reads
// as a, the list (b), and c.
Sexp PlainList(std::string_view in, std::size_t& pos, int depth) {
    if (depth > kMaxDepth) throw Error("tag text nested too deep");
    ++pos;  // the "(" the caller saw
    Sexp list = List();
    // The first element is the token right after "(", as the library reads
    // tag texts: empty when a space, "(" or ")" follows, so "( a)" is the
    // list of an empty atom and a, not (a).
    list.items.push_back(Token(in, pos));
    for (;;) {
        SkipSpace(in, pos);
        if (pos >= in.size()) throw Error("tag text ends inside a list: a ')' is missing");
        if (in[pos] == ')') {
            ++pos;
            return list;
        }
        if (in[pos] == '(') {
            list.items.push_back(PlainList(in, pos, depth + 1));
        } else {
            list.items.push_back(Token(in, pos));
        }
    }
}

}  // namespace

Sexp Atom(std::string_view bytes, Hint hint) {
    Sexp atom;
    atom.bytes.assign(bytes);
    atom.hint = hint;
    return atom;
}

// The bytes are not checked here. Encode pastes them as they are, while Print and Render parse
// them and throw Error if they are malformed.
Sexp Verbatim(std::string encoding) {
    Sexp e;
    e.bytes = std::move(encoding);
    e.verbatim = true;
    return e;
}

Sexp List(std::vector<Sexp> items) {
    Sexp list;
    list.isList = true;
    list.items = std::move(items);
    return list;
}

Sexp Named(std::string_view name, std::vector<Sexp> rest) {
    Sexp list = List();
    list.items.reserve(rest.size() + 1);
    list.items.push_back(Atom(name));
    for (Sexp& item : rest) list.items.push_back(std::move(item));
    return list;
}

// The view points into the list's first atom and must not outlive it. Empty means no name: not a
// list, an empty list, a list that starts with a list, or an empty first atom.
std::string_view NameOf(const Sexp& list) {
    if (!list.isList || list.items.empty() || list.items[0].isList) return {};
    return list.items[0].bytes;
}

const Sexp* FindNamed(const Sexp& list, std::string_view name) {
    for (const Sexp& item : list.items) {
        if (item.isList && NameOf(item) == name) return &item;
    }
    return nullptr;
}

std::string Canonical(const Sexp& e) {
    std::string out;
    out.reserve(EncodedSize(e, false));
    Encode(e, false, out);
    return out;
}

// Keeps what is already in out and adds the encoding after it.
void AppendFileEncoding(const Sexp& e, std::string& out) {
    out.reserve(out.size() + EncodedSize(e, true));
    Encode(e, true, out);
}

std::string FileEncoding(const Sexp& e) {
    std::string out;
    out.reserve(EncodedSize(e, true));
    Encode(e, true, out);
    return out;
}

std::string PrintableText(const Sexp& e) {
    std::string out;
    Print(e, out);
    return out;
}

std::string Readable(const Sexp& e) {
    std::string out;
    Render(e, out);
    return out;
}

// Leaves pos just after the expression, so a caller can go on reading from there. Trailing bytes
// are not an error, unlike in ReadOne.
Sexp ReadExpression(std::string_view bytes, std::size_t& pos) {
    return ReadAt(bytes, pos, 0);
}

Sexp ReadOne(std::string_view bytes) {
    std::size_t pos = 0;
    Sexp e = ReadAt(bytes, pos, 0);
    if (pos != bytes.size()) Fail("trailing bytes after the expression", pos);
    return e;
}

// Empty input gives an empty vector. ReadAt either consumes at least one byte or throws, so the
// loop ends.
std::vector<Sexp> ReadAll(std::string_view bytes) {
    std::vector<Sexp> all;
    std::size_t pos = 0;
    while (pos < bytes.size()) all.push_back(ReadAt(bytes, pos, 0));
    return all;
}

// Text "(ftp a) b" with name "tag" gives (tag (ftp a) b). Blank text gives (tag) alone, which
// TagText refuses.
Sexp ParsePlain(std::string_view text, std::string_view name) {
    Sexp outer = Named(name);
    std::size_t pos = 0;
    for (;;) {
        SkipSpace(text, pos);
        if (pos >= text.size()) return outer;
        if (text[pos] == '(') {
            outer.items.push_back(PlainList(text, pos, 0));
        } else if (text[pos] == ')') {
            throw Error("tag text has a ')' without its '('");
        } else {
            outer.items.push_back(Token(text, pos));
        }
    }
}

// Drops the name and joins the rest with spaces, undoing ParsePlain: (tag (ftp a) b) gives "(ftp
// a) b". Atoms that contain spaces or parentheses do not survive the round trip, since Print does
// not quote.
std::string TagText(const Sexp& tag) {
    if (!tag.isList || tag.items.size() < 2) throw Error("a tag needs at least one element");
    std::string out;
    for (std::size_t i = 1; i < tag.items.size(); ++i) {
        if (i > 1) out += ' ';
        out += PrintableText(tag.items[i]);
    }
    return out;
}

}  // namespace vesk2::producer
