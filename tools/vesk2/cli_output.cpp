// SPDX-License-Identifier: Apache-2.0
#include "cli_output.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "cli/system.h"
#include "cli_dates.h"
#include "exit_status.h"

namespace vesk2::cli {
namespace {

// Indexed like Outcome::lists, so the order must match. The names are also JSON keys, and changing
// one changes the output format.
const char* const kListNames[4] = {"valid", "invalid", "missing", "extra"};

void AppendHexByte(std::string& out, const char* prefix, unsigned byte) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%s%02x", prefix, byte & 0xFF);
    out += buffer;
}

// One code point as shown in text.
void AppendShown(std::string& out, char32_t c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\\':
#if defined(_WIN32)
            // The system's separator, which no Windows name can hold: shown
            // as it is, so that a path reads as the user typed it.
            out += '\\';
#else
            out += "\\\\";
#endif
            return;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) return AppendHexByte(out, "\\x", unsigned(c));
    if (c >= 0x80 && c < 0xA0) return AppendHexByte(out, "\\u00", unsigned(c));
    AppendUtf8(out, c);
}

}  // namespace

// Picks the length by the size of the code point and spreads its bits over the bytes, six in each
// continuation byte: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

OutputMode& Output() {
    static OutputMode mode;
    return mode;
}

StoreFolders& Stores() {
    static StoreFolders folders;
    return folders;
}

std::string Message(std::uint32_t code) {
    // The converted text belongs to this function, so it is copied into the string before being
    // freed. A null result gives an empty message.
    char* text = Vesk2WideToAscii(Vesk2ErrorMessage(std::int32_t(code)), 0xFFFFFFFFu, nullptr);
    std::string out = text ? text : "";
    Vesk2Free(text);
    return out;
}

// Codes are shown as signed 32-bit numbers: 0xFFFFFFFF prints as -1.
long long Shown(std::uint32_t code) {
    return static_cast<long long>(static_cast<std::int32_t>(code));
}

namespace {

// The name appended as it is when every unit is printable ASCII that needs
// no escape (most names): true, else false and `out` unchanged.
bool AppendPlainAscii(std::string& out, const char16_t* name) {
    const char16_t* p = name;
    for (; *p; ++p) {
        if (*p < 0x20 || *p >= 0x7F) return false;
#if !defined(_WIN32)
        if (*p == '\\') return false;
#endif
    }
    const std::size_t at = out.size();
    out.resize(at + std::size_t(p - name));
    char* to = out.data() + at;
    for (const char16_t* q = name; q != p; ++q) *to++ = char(*q);
    return true;
}

// Whether the name holds a lone surrogate U+DC80..U+DCFF, an undecodable
// byte of the file name.
bool HasUndecodable(const char16_t* name) {
    for (const char16_t* p = name; *p; ++p) {
        if (*p >= 0xD800 && *p < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            ++p;
        } else if (*p >= 0xDC80 && *p <= 0xDCFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ShownName(const char16_t* name, std::string* hex) {
    std::string out;
    AppendShownName(out, name, hex);
    return out;
}

void AppendShownName(std::string& out, const char16_t* name, std::string* hex) {
    if (hex) hex->clear();
    if (!name || AppendPlainAscii(out, name)) return;
    std::string bytes;
    bool undecodable = false;
    for (const char16_t* p = name; p && *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // A byte of the file name that was not UTF-8.
            AppendHexByte(out, "\\x", unsigned(c - 0xDC00));
            bytes += char(c - 0xDC00);
            undecodable = true;
            continue;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendShown(out, c);
        AppendUtf8(bytes, c);
    }
    if (hex) {
        hex->clear();
        if (undecodable)
            for (unsigned char b : bytes) AppendHexByte(*hex, "", b);
    }
}

std::string ExactName(const char16_t* name) {
    std::string out;
    AppendExactName(out, name);
    return out;
}

void AppendExactName(std::string& out, const char16_t* name) {
    if (!name || AppendPlainAscii(out, name)) return;
    for (const char16_t* p = name; p && *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            AppendHexByte(out, "\\x", unsigned(c - 0xDC00));
            continue;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
}

std::string ShownText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte.
        std::size_t n = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
        // Keeps only the lead byte's own bits: C3 leaves 3, and adding A9 gives (3 << 6) | 0x29 =
        // 0xE9.
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        bool ok = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the first byte of a broken sequence is escaped and decoding resumes at the next
        // one, so C3 41 shows as "\xc3A" and the letter is not lost.
        if (!ok) {
            AppendHexByte(out, "\\x", b);
            ++i;
            continue;
        }
        AppendShown(out, c);
        i += n;
    }
    return out;
}

std::string ShownSentence(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\\') {
            out += '\\';
        } else {
            // One character at a time through the text escaping.
            const char* start = p;
            while (p[1] && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) ++p;
            out += ShownText(std::string(start, std::size_t(p - start + 1)));
        }
    }
    return out;
}

EntryList ReadList(const FileItem* first, bool exact) {
    EntryList out;
    std::size_t count = 0;
    for (const FileItem* item = first; item; item = item->next) ++count;
    out.entries_.reserve(count);
    // Paths of some tens of bytes: one block for the list, grown seldom.
    out.text_.reserve(count * 48);
    std::string hex;
    for (const FileItem* item = first; item; item = item->next) {
        std::string& text = out.text_;
        EntryList::Entry entry{text.size(), 0, 0, 0, item->isDirectory != 0};
        hex.clear();
        if (item->name) {
            if (exact) {
                AppendExactName(text, item->name);
                if (HasUndecodable(item->name)) ShownName(item->name, &hex);
            } else {
                AppendShownName(text, item->name, nullptr);
            }
        } else if (item->nameUtf8) {
            text += exact ? std::string(item->nameUtf8) : ShownText(item->nameUtf8);
        }
        entry.nameSize = std::uint32_t(text.size() - entry.at);
        if (entry.isDirectory) text += '/';
        text += hex;
        entry.hexSize = std::uint32_t(hex.size());
        if (item->reservedWide) {
            const std::size_t at = text.size();
            if (exact)
                AppendExactName(text, item->reservedWide);
            else
                AppendShownName(text, item->reservedWide, nullptr);
            entry.listedSize = std::uint32_t(text.size() - at);
        }
        out.entries_.push_back(entry);
    }
    return out;
}

// Zero means no time and becomes null.
Json TimeJson(std::int64_t seconds) {
    if (seconds == 0) return nullptr;
    return Json{{"seconds", seconds}, {"iso", FormatIsoDate(seconds)}};
}

Json ResultJson(const char* command, std::uint32_t code) {
    return Json{{"schema", kJsonSchema},
                {"command", command},
                {"code", Shown(code)},
                {"message", Message(code)},
                {"explanation", Explain(code)}};
}

void PrintJson(const Json& object) {
    // Names were escaped already; anything else that is not UTF-8 is
    // replaced rather than refused.
    std::fprintf(ToolOutput(), "%s\n",
                 object.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

namespace {

// " (VESK2_CAUSE_...)" of a failure, for the result line.
std::string CauseSuffix(const Json& failure) {
    if (!failure.is_object() || !failure.contains("cause")) return {};
    return " (" + failure["cause"].get<std::string>() + ")";
}

Json ResultWithReasons(const char* command, std::uint32_t code,
                       const std::vector<std::string>& reasons, const Json& failure) {
    Json out = ResultJson(command, code);
    out["reasons"] = reasons;
    out["failure"] = failure.is_object() ? failure : Json(nullptr);
    return out;
}

}  // namespace

void PrintResult(const char* command, std::uint32_t code, const std::vector<std::string>& reasons,
                 const Json& failure) {
    if (Output().quiet) return;
    if (Output().json) {
        PrintJson(ResultWithReasons(command, code, reasons, failure));
        return;
    }
    std::fprintf(ToolOutput(), "result: %lld %s%s\n", Shown(code), Message(code).c_str(),
                 CauseSuffix(failure).c_str());
}

namespace {

// A text as a JSON string, as PrintJson writes it (nlohmann's dump without
// ensure_ascii): the quote, the backslash and the control characters
// escaped. Text that is not ASCII goes through the library's dump, which
// replaces bytes that are not UTF-8.
void AppendJsonString(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
    }
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    AppendHexByte(out, "\\u00", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    out += '"';
}

// A list as the JSON array of its entries, in the library's order; an entry
// it records twice (a folder that is not there) once, where it first comes.
void AppendJsonList(std::string& out, const EntryList& list) {
    out += '[';
    std::unordered_set<std::string_view> seen;
    seen.reserve(list.size());
    bool first = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The key tells a folder from a file of the same name.
        if (!seen.insert(list.Key(i)).second) continue;
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        AppendJsonString(out, list.Name(i));
        out += list.IsDirectory(i) ? ",\"isDirectory\":true" : ",\"isDirectory\":false";
        if (!list.NameHex(i).empty()) {
            out += ",\"nameHex\":";
            AppendJsonString(out, list.NameHex(i));
        }
        if (!list.ListedAs(i).empty()) {
            out += ",\"listedAs\":";
            AppendJsonString(out, list.ListedAs(i));
        }
        out += '}';
    }
    out += ']';
}

// An entry of the text output, sorted by its key. The entries of a list
// share a long prefix (the folder's path) and often the next bytes too:
// the sixteen bytes after the common prefix, as two numbers, settle most
// comparisons without reading the names.
struct ShownKey {
    std::uint64_t word[2];
    std::string_view key;
    std::size_t index;
};

// Eight bytes of `key` from `at`, big-endian, padded with zero bytes (which
// sort first, as a name that ends sorts before a longer one).
std::uint64_t KeyWord(std::string_view key, std::size_t at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        word <<= 8;
        if (at + i < key.size()) word |= static_cast<unsigned char>(key[at + i]);
    }
    return word;
}

// The list's keys in byte order, each once.
std::vector<ShownKey> SortedKeys(const EntryList& list) {
    std::vector<ShownKey> shown;
    shown.reserve(list.size());
    std::size_t common = list.size() ? list.Key(0).size() : 0;
    for (std::size_t i = 1; i < list.size() && common > 0; ++i) {
        const std::string_view key = list.Key(i);
        std::size_t n = 0;
        while (n < common && n < key.size() && key[n] == list.Key(0)[n]) ++n;
        common = n;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string_view key = list.Key(i);
        shown.push_back({{KeyWord(key, common), KeyWord(key, common + 8)}, key, i});
    }
    std::sort(shown.begin(), shown.end(), [](const ShownKey& a, const ShownKey& b) {
        if (a.word[0] != b.word[0]) return a.word[0] < b.word[0];
        if (a.word[1] != b.word[1]) return a.word[1] < b.word[1];
        return a.key < b.key;
    });
    shown.erase(std::unique(shown.begin(), shown.end(),
                            [](const ShownKey& a, const ShownKey& b) { return a.key == b.key; }),
                shown.end());
    return shown;
}

}  // namespace

void PrintOutcome(const char* command, const Outcome& outcome,
                  const std::vector<std::string>& reasons, const Json& failure) {
    if (Output().quiet) return;
    std::FILE* out = ToolOutput();
    if (Output().json) {
        Json object = ResultWithReasons(command, outcome.code, reasons, failure);
        if (outcome.withTime) object["timeOfSigning"] = TimeJson(outcome.timeOfSigning);
        // The lists come last: written straight after the rest of the
        // object, without a JSON value per entry.
        std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
        text.pop_back();  // the closing brace
        for (int l = 0; l < 4; ++l) {
            text += ",\"";
            text += kListNames[l];
            text += "\":";
            AppendJsonList(text, outcome.lists[l]);
        }
        text += "}\n";
        std::fwrite(text.data(), 1, text.size(), out);
        return;
    }
    std::fprintf(out, "result: %lld %s%s\n", Shown(outcome.code), Message(outcome.code).c_str(),
                 CauseSuffix(failure).c_str());
    if (outcome.withTime) {
        std::fprintf(out, "time of signing: %s\n",
                     outcome.timeOfSigning ? FormatDate(outcome.timeOfSigning).c_str() : "-");
    }
    // People read the lists sorted by name, folders marked with a "/", each
    // entry once (the library may record one twice, such as a missing
    // folder). The key (the name with "/" after a folder) sorts as the
    // names with that "/" do; the lines go out in one write.
    std::string text;
    for (int l = 0; l < 4; ++l) {
        const EntryList& list = outcome.lists[l];
        std::vector<ShownKey> shown = SortedKeys(list);
        text.clear();
        text += kListNames[l];
        text += " (" + std::to_string(shown.size()) + "):\n";
        for (const ShownKey& e : shown) {
            text += "  ";
            text += e.key;
            const std::string_view listed = list.ListedAs(e.index);
            if (!listed.empty()) {
                text += " (listed as ";
                text += listed;
                if (list.IsDirectory(e.index)) text += '/';
                text += ": the name matched only without regard to case)";
            }
            text += '\n';
        }
        std::fwrite(text.data(), 1, text.size(), out);
    }
}

}  // namespace vesk2::cli
