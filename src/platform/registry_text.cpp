// SPDX-License-Identifier: Apache-2.0
#include "platform/registry_text.h"

#include "platform/text.h"

namespace vesk2::platform {
namespace {

// Only a to z are folded, by subtracting 32 (0x61 becomes 0x41); every other unit, accented
// letters included, is compared as it stands.
char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// The components of a key path, empty ones dropped.
std::vector<std::u16string_view> Components(std::u16string_view path) {
    // The parts are views into `path`, so they are valid only as long as the text behind it.
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the last character so that a final component with no separator
    // after it is still taken: "\A//B" gives "A" and "B".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Carriage returns go along with blanks, so a file with CRLF line ends parses like one with LF
// alone.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == u'\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r')) s.remove_suffix(1);
    return s;
}

// The value 0 to 15, or -1 for any other character; callers test for the negative before they use
// it.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A quoted text at the start of `s` with the escapes \\ and \"; `s` is left
// after the closing quote.
bool ReadQuoted(std::u16string_view& s, std::u16string* out) {
    // On failure `s` is not advanced, but `out` may already hold the part read so far, so callers
    // must drop it.
    if (s.empty() || s[0] != u'"') return false;
    out->clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == u'\\') {
            // A backslash before any other character, or at the very end, makes the whole text
            // malformed rather than standing for itself.
            if (i + 1 >= s.size() || (s[i + 1] != u'\\' && s[i + 1] != u'"')) return false;
            c = s[++i];
        }
        out->push_back(c);
    }
    return false;
}

// Writes the low byte first whatever the machine's byte order, then a two-byte NUL: "A" becomes 41
// 00 00 00.
void AppendUtf16Le(const std::u16string& text, std::vector<std::uint8_t>* data) {
    for (char16_t c : text) {
        data->push_back(std::uint8_t(c & 0xFF));
        data->push_back(std::uint8_t(c >> 8));
    }
    data->push_back(0);
    data->push_back(0);
}

// hex bytes "aa,bb,cc" (spaces allowed, may be empty).
bool ReadHexBytes(std::u16string_view s, std::vector<std::uint8_t>* data) {
    s = Trim(s);
    if (s.empty()) return true;
    std::size_t start = 0;
    // The step at i == s.size() closes the last byte, which has no comma after it. Since each
    // piece needs exactly two digits, "aa,,bb" and a trailing comma both fail.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != u',') continue;
        std::u16string_view byte = Trim(s.substr(start, i - start));
        if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0) return false;
        data->push_back(std::uint8_t(HexDigit(byte[0]) * 16 + HexDigit(byte[1])));
        start = i + 1;
    }
    return true;
}

// Reads what follows the '=' of a value line. Bytes are appended to `record->data`, so the record
// must come in fresh; after false it may be half filled.
bool ReadData(std::u16string_view s, RegistryRecord* record) {
    s = Trim(s);
    // A deletion carries no type or data: `type` stays as the record had it.
    if (s == u"-") {
        record->deleted = true;
        return true;
    }
    if (!s.empty() && s[0] == u'"') {
        std::u16string text;
        // Only blanks may follow the closing quote; ReadQuoted has moved `s` past it.
        if (!ReadQuoted(s, &text) || !Trim(s).empty()) return false;
        record->type = kRegString;
        AppendUtf16Le(text, &record->data);
        return true;
    }
    constexpr std::u16string_view kDword = u"dword:";
    // The strict comparison asks for at least one digit; a bare "dword:" falls through to the hex
    // test and fails there.
    if (s.size() > kDword.size() && s.substr(0, kDword.size()) == kDword) {
        std::u16string_view digits = s.substr(kDword.size());
        // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow. Fewer are
        // accepted: "1F" gives 31.
        if (digits.size() > 8) return false;
        std::uint32_t value = 0;
        for (char16_t c : digits) {
            if (HexDigit(c) < 0) return false;
            value = value * 16 + std::uint32_t(HexDigit(c));
        }
        record->type = kRegDword;
        // Stored low byte first, as RegistryReadDword puts it together again: 00000005 becomes 05
        // 00 00 00.
        for (int i = 0; i < 4; ++i) record->data.push_back(std::uint8_t(value >> (8 * i)));
        return true;
    }
    constexpr std::u16string_view kHex = u"hex";
    if (s.substr(0, kHex.size()) != kHex) return false;
    s.remove_prefix(kHex.size());
    std::uint32_t type = kRegBinary;
    if (!s.empty() && s[0] == u'(') {
        std::size_t close = s.find(u')');
        // `close` counts from the opening parenthesis at 0, so 1 means empty parentheses and 9
        // means eight digits, the most a 32-bit type can take.
        if (close == std::u16string_view::npos || close == 1 || close > 9) return false;
        type = 0;
        for (std::size_t i = 1; i < close; ++i) {
            if (HexDigit(s[i]) < 0) return false;
            // The type number is hexadecimal too: hex(b) is type 11, kRegQword.
            type = type * 16 + std::uint32_t(HexDigit(s[i]));
        }
        s.remove_prefix(close + 1);
    }
    if (s.empty() || s[0] != u':') return false;
    record->type = type;
    return ReadHexBytes(s.substr(1), &record->data);
}

bool RootMatches(std::u16string_view root, const std::vector<std::u16string_view>& roots) {
    for (auto r : roots) {
        if (RegistryNameEquals(root, r)) return true;
    }
    return false;
}

}  // namespace

bool RegistryNameEquals(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

// Compares whole components from the root down, so "A\BC" is not within "A\B". A key is within
// itself, and an ancestor without components holds every key.
bool RegistryKeyWithin(std::u16string_view key, std::u16string_view ancestor) {
    auto k = Components(key), a = Components(ancestor);
    if (a.size() > k.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!RegistryNameEquals(k[i], a[i])) return false;
    }
    return true;
}

bool RegistryKeyEquals(std::u16string_view a, std::u16string_view b) {
    // With equal component counts, being within leaves no room for a deeper key, so the two paths
    // are the same.
    return Components(a).size() == Components(b).size() && RegistryKeyWithin(a, b);
}

bool DecodeRegistryFile(const std::uint8_t* bytes, std::size_t size, std::u16string* text) {
    text->clear();
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // Units are read in byte pairs; an odd size would make the loop read one byte past the
        // end.
        if (size % 2 != 0) return false;
        text->reserve(size / 2);
        for (std::size_t i = 2; i < size; i += 2) {
            text->push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
        }
        return true;
    }
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return false;
    std::size_t skip =
        size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    const char* narrow = reinterpret_cast<const char*>(bytes) + skip;
    // The first call only measures, the second fills the resized text. Malformed UTF-8 does not
    // fail here: it becomes U+FFFD.
    std::size_t length = Utf8ToUtf16(narrow, size - skip, nullptr, 0);
    text->resize(length);
    Utf8ToUtf16(narrow, size - skip, text->data(), length);
    return true;
}

// Records are appended as lines are read, so after false `records` still holds those before the
// bad line.
bool ParseRegistryText(std::u16string_view text, const std::vector<std::u16string_view>& roots,
                       std::vector<RegistryRecord>* records, std::size_t* badLine) {
    records->clear();
    *badLine = 0;
    bool sawHeader = false;
    bool inKey = false;  // values below belong to a key of this hive
    std::u16string key;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    // A last line without a newline sets `pos` to size + 1, which ends the loop; an empty text
    // still gets one pass.
    while (pos <= text.size()) {
        // One logical line: a trailing '\' joins the next physical line.
        std::u16string logical;
        // An error in a joined value is reported at its first physical line, not at the
        // continuation that holds it.
        std::size_t first = lineNumber + 1;
        while (true) {
            std::size_t end = text.find(u'\n', pos);
            if (end == std::u16string_view::npos) end = text.size();
            std::u16string_view physical = Trim(text.substr(pos, end - pos));
            ++lineNumber;
            pos = end + 1;
            // Only hex values continue, so a comment or other line that ends in a backslash does
            // not swallow the next one. Once something is joined, the following lines count as hex
            // too.
            bool hexValue = !logical.empty() || physical.find(u"=hex") != std::u16string_view::npos;
            if (hexValue && !physical.empty() && physical.back() == u'\\' && pos <= text.size()) {
                logical.append(physical.substr(0, physical.size() - 1));
                continue;
            }
            logical.append(physical);
            break;
        }
        std::u16string_view line = Trim(logical);
        *badLine = first;
        if (line.empty() || line[0] == u';') continue;
        if (!sawHeader) {
            if (line != u"Windows Registry Editor Version 5.00" && line != u"REGEDIT4")
                return false;
            sawHeader = true;
            continue;
        }
        if (line[0] == u'[') {
            // The length test rejects "[]", which keeps `path[0]` below within bounds.
            if (line.back() != u']' || line.size() < 3) return false;
            std::u16string_view path = line.substr(1, line.size() - 2);
            bool deletion = path[0] == u'-';
            if (deletion) path.remove_prefix(1);
            std::size_t sep = path.find_first_of(u"\\/");
            std::u16string_view root = path.substr(0, sep);
            std::u16string_view rest =
                sep == std::u16string_view::npos ? std::u16string_view() : path.substr(sep + 1);
            // Values under a deleted key or a foreign root are still parsed, but no record is made
            // of them.
            inKey = !deletion && RootMatches(root, roots);
            key.clear();
            // Rebuilding the path from its components gives records one spelling: single
            // backslashes, none at either end.
            for (auto part : Components(rest)) {
                if (!key.empty()) key.push_back(u'\\');
                key.append(part);
            }
            if (deletion && RootMatches(root, roots)) {
                RegistryRecord r;
                r.key = key;
                r.deleted = r.deletesKey = true;
                records->push_back(std::move(r));
            }
            continue;
        }
        RegistryRecord record;
        std::u16string_view rest = line;
        if (rest[0] == u'@') {
            // `record.name` stays empty, which marks the default value.
            rest.remove_prefix(1);
        } else if (!ReadQuoted(rest, &record.name)) {
            return false;
        }
        rest = Trim(rest);
        if (rest.empty() || rest[0] != u'=') return false;
        if (!ReadData(rest.substr(1), &record)) return false;
        // This test comes after the parsing on purpose: a malformed value fails the file even
        // under a key that is skipped.
        if (!inKey) continue;  // a value of another hive's key, or before any key
        record.key = key;
        records->push_back(std::move(record));
    }
    *badLine = sawHeader ? 0 : 1;
    return sawHeader;
}

}  // namespace vesk2::platform
