/*
 * Turns JSON text into a tree of Json values by recursive descent. Document parses one value and
 * requires the text to end after it; Value chooses by the first character and calls itself for
 * members and elements, with Text reading strings and member names. All of them move one shared
 * offset forward through the text, and Fail ends the parse with an exception that names that
 * offset.
 */
#include "crypto/json.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vesk2test {
namespace {

class Reader {
  public:
    explicit Reader(const std::string& s) : s_(s) {}

    Json Document() {
        Json value = Value(0);
        Space();
        if (at_ != s_.size()) Fail("trailing text");
        return value;
    }

  private:
    [[noreturn]] void Fail(const char* what) {
        throw std::runtime_error(std::string("JSON: ") + what + " at offset " +
                                 std::to_string(at_));
    }
    void Space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) {
            ++at_;
        }
    }
    // Skips white space even when it then returns false, so the caller goes on at the next
    // significant character.
    bool Take(char c) {
        Space();
        if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail("unexpected character");
    }
    // Does not look at what follows the word: in "[trueX]" it takes true, and the X then fails as
    // an unexpected character when the array expects its end.
    bool Word(const char* w) {
        std::string word(w);
        if (s_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }

    Json Value(int depth) {
        // Bounds the recursion, and with it the stack. The outermost value has depth 0, so 65
        // nested arrays pass and the 66th fails.
        if (depth > 64) Fail("nesting too deep");
        Space();
        if (at_ >= s_.size()) Fail("unexpected end");
        Json v;
        char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.kind = Json::Object;
            // The empty object is settled here because the loop below demands a member on each
            // turn. For the same reason a comma before the closing brace fails, with "string
            // expected".
            if (Take('}')) return v;
            do {
                Space();
                std::string name = Text();
                Expect(':');
                // A repeated name keeps its last value.
                v.fields[name] = Value(depth + 1);
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++at_;
            v.kind = Json::Array;
            if (Take(']')) return v;
            do v.items.push_back(Value(depth + 1));
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            v.kind = Json::String;
            v.text = Text();
        } else if (Word("true")) {
            v.kind = Json::Bool;
            v.boolean = true;
        } else if (Word("false")) {
            v.kind = Json::Bool;
        } else if (Word("null")) {
            v.kind = Json::Null;
        } else {
            const char* begin = s_.c_str() + at_;
            char* end = nullptr;
            // strtod stops at the first character it cannot use, so "12," gives 12 and leaves the
            // comma to the caller. If it has not moved, the text was no value of any kind.
            v.number = std::strtod(begin, &end);
            if (end == begin) Fail("bad value");
            v.kind = Json::Number;
            at_ += static_cast<std::size_t>(end - begin);
        }
        return v;
    }

    std::string Text() {
        if (at_ >= s_.size() || s_[at_] != '"') Fail("string expected");
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= s_.size()) Fail("unterminated string");
            char c = s_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) Fail("unterminated escape");
            char e = s_[at_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (at_ + 4 > s_.size()) Fail("short \\u escape");
                    unsigned code = std::stoul(s_.substr(at_, 4), nullptr, 16);
                    at_ += 4;
                    // The vector files only escape ASCII; keep others as UTF-8.
                    if (code < 0x80) {
                        out += static_cast<char>(code);
                    } else if (code < 0x800) {
                        // Two bytes: 00e9 becomes c3 a9.
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        // Three bytes: 20ac becomes e2 82 ac.
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default:
                    out += e;
                    break;  // \" \\ \/
            }
        }
    }

    // Held by reference, so the text must outlive the reader; in ParseJson it does, as the reader
    // ends with the statement.
    const std::string& s_;
    std::size_t at_ = 0;
};

}  // namespace

// A missing name gives a shared default value instead of an error, and adds nothing to the object.
// The value is static, so the reference stays valid.
const Json& Json::operator[](const std::string& name) const {
    static const Json none;
    auto it = fields.find(name);
    return it == fields.end() ? none : it->second;
}

Json ParseJson(const std::string& document) {
    return Reader(document).Document();
}

Json ReadJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened leaves the text empty, and the parser then fails with
    // "unexpected end".
    s << in.rdbuf();
    return ParseJson(s.str());
}

}  // namespace vesk2test
