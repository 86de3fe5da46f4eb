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
    char* text = Vesk2WideToAscii(Vesk2ErrorMessage(std::int32_t(code)), 0xFFFFFFFFu, nullptr);
    std::string out = text ? text : "";
    Vesk2Free(text);
    return out;
}

long long Shown(std::uint32_t code) {
    return static_cast<long long>(static_cast<std::int32_t>(code));
}

namespace {

// The name as it is when every unit is printable ASCII that needs no
// escape (most names): true and *out filled, else false.
bool PlainAscii(const char16_t* name, std::string* out) {
    const char16_t* p = name;
    for (; *p; ++p) {
        if (*p < 0x20 || *p >= 0x7F) return false;
#if !defined(_WIN32)
        if (*p == '\\') return false;
#endif
    }
    out->resize(std::size_t(p - name));
    for (std::size_t i = 0; i < out->size(); ++i) (*out)[i] = char(name[i]);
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
    if (hex) hex->clear();
    if (!name || PlainAscii(name, &out)) return out;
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
    return out;
}

std::string ExactName(const char16_t* name) {
    std::string out;
    if (!name || PlainAscii(name, &out)) return out;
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
    return out;
}

std::string ShownText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        bool ok = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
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

std::vector<Entry> ReadList(const FileItem* first, bool exact) {
    std::size_t count = 0;
    for (const FileItem* item = first; item; item = item->next) ++count;
    std::vector<Entry> out(count);
    std::size_t i = 0;
    for (const FileItem* item = first; item; item = item->next, ++i) {
        Entry& entry = out[i];
        if (item->name) {
            if (exact) {
                entry.name = ExactName(item->name);
                if (HasUndecodable(item->name)) ShownName(item->name, &entry.nameHex);
            } else {
                entry.name = ShownName(item->name, nullptr);
            }
        } else if (item->nameUtf8) {
            entry.name = exact ? std::string(item->nameUtf8) : ShownText(item->nameUtf8);
        }
        if (item->reservedWide) {
            entry.listedAs =
                exact ? ExactName(item->reservedWide) : ShownName(item->reservedWide, nullptr);
        }
        entry.isDirectory = item->isDirectory != 0;
    }
    return out;
}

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

void PrintOutcome(const char* command, const Outcome& outcome,
                  const std::vector<std::string>& reasons, const Json& failure) {
    if (Output().quiet) return;
    std::FILE* out = ToolOutput();
    if (Output().json) {
        Json object = ResultWithReasons(command, outcome.code, reasons, failure);
        if (outcome.withTime) object["timeOfSigning"] = TimeJson(outcome.timeOfSigning);
        for (int l = 0; l < 4; ++l) {
            // The library's order; an entry it records twice (a folder that
            // is not there) once, where it first comes.
            Json list = Json::array();
            std::unordered_set<std::string_view> seen[2];
            for (const Entry& e : outcome.lists[l]) {
                if (!seen[e.isDirectory].insert(e.name).second) continue;
                Json item{{"name", e.name}, {"isDirectory", e.isDirectory}};
                if (!e.nameHex.empty()) item["nameHex"] = e.nameHex;
                if (!e.listedAs.empty()) item["listedAs"] = e.listedAs;
                list.push_back(std::move(item));
            }
            object[kListNames[l]] = std::move(list);
        }
        PrintJson(object);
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
    // folder).
    for (int l = 0; l < 4; ++l) {
        std::vector<const Entry*> shown;
        shown.reserve(outcome.lists[l].size());
        for (const Entry& e : outcome.lists[l]) shown.push_back(&e);
        // As the names with "/" after a folder sort, without making them.
        const auto less = [](const Entry* a, const Entry* b) {
            const std::size_t n = std::min(a->name.size(), b->name.size());
            const int c = a->name.compare(0, n, b->name, 0, n);
            if (c != 0) return c < 0;
            const auto next = [n](const Entry* e) {
                return n < e->name.size() ? int(static_cast<unsigned char>(e->name[n]))
                       : e->isDirectory   ? int('/')
                                          : -1;
            };
            const int x = next(a), y = next(b);
            if (x != y) return x < y;
            // Same up to here: one ends; the longer, or "/" after a folder,
            // goes on.
            return a->name.size() + a->isDirectory < b->name.size() + b->isDirectory;
        };
        std::sort(shown.begin(), shown.end(), less);
        const auto same = [](const Entry* a, const Entry* b) {
            return a->isDirectory == b->isDirectory && a->name == b->name;
        };
        shown.erase(std::unique(shown.begin(), shown.end(), same), shown.end());
        std::fprintf(out, "%s (%zu):\n", kListNames[l], shown.size());
        for (const Entry* e : shown) {
            std::fprintf(out, "  %s%s", e->name.c_str(), e->isDirectory ? "/" : "");
            if (!e->listedAs.empty())
                std::fprintf(out, " (listed as %s%s: the name matched only without regard to case)",
                             e->listedAs.c_str(), e->isDirectory ? "/" : "");
            std::fputc('\n', out);
        }
    }
}

}  // namespace vesk2::cli
