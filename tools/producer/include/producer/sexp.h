// SPDX-License-Identifier: Apache-2.0
// S-expressions as plain values, with the encodings the library reads:
// canonical (hint-free, what is compared), the file encoding (hints in
// brackets before the length, what is stored, hashed and signed), and the
// plain text form of tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2::producer {

enum class Hint { None, Bin, Utf8, Num };

struct Sexp {
    bool isList = false;
    std::string bytes;  // an atom's bytes
    Hint hint = Hint::None;
    std::vector<Sexp> items;  // a list's elements
    // An expression held as its encoding in bytes, without display hints
    // (so that its canonical form and its file encoding are the same
    // bytes): the compact form of the entries of large manifest bodies.
    bool verbatim = false;

    bool operator==(const Sexp&) const = default;
};

// An expression held as its hint-free encoding (see Sexp::verbatim).
Sexp Verbatim(std::string encoding);

// Builders.
Sexp Atom(std::string_view bytes, Hint hint = Hint::None);
Sexp List(std::vector<Sexp> items = {});
// A list whose first element is the atom name, followed by rest.
Sexp Named(std::string_view name, std::vector<Sexp> rest = {});

// The first element of a list when it is an atom, else "".
std::string_view NameOf(const Sexp& list);
// The first element of list that is a list named name, or null.
const Sexp* FindNamed(const Sexp& list, std::string_view name);

// Encodings.
std::string Canonical(const Sexp& e);     // hint-free
std::string FileEncoding(const Sexp& e);  // with hints
// Appends the file encoding to out (for large expressions, with no copy).
void AppendFileEncoding(const Sexp& e, std::string& out);
// The printable text form: "(" elements separated by one space ")", atoms
// as their raw bytes.
std::string PrintableText(const Sexp& e);
// A readable rendering for people: atoms of printable ASCII as they are
// (quoted when they hold blanks or parentheses), others as #hex#, hints
// shown as [hint] before the atom.
std::string Readable(const Sexp& e);

// Reads one expression in the file encoding (hints allowed) starting at
// pos; pos is left after it. Strict: no white space anywhere.
Sexp ReadExpression(std::string_view bytes, std::size_t& pos);
// Reads one expression that must fill the whole text.
Sexp ReadOne(std::string_view bytes);
// Reads consecutive expressions until the text ends.
std::vector<Sexp> ReadAll(std::string_view bytes);

// The plain text reader of tags: whitespace-separated tokens and
// parenthesized lists, no length prefixes. The result is the list headed by
// the atom name followed by what the text holds, so "(a (b c))" with the
// name "tag" gives (tag (a (b c))).
Sexp ParsePlain(std::string_view text, std::string_view name = "tag");

// The tag text that names a revocation list: the printable text of a list
// without its opening parenthesis, its name atom and the blank after it, and
// without its closing parenthesis; (tag (revoke updates)) gives
// "(revoke updates)".
std::string TagText(const Sexp& tag);

}  // namespace vesk2::producer
