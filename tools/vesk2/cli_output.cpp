#include "cli_output.h"

#include <algorithm>
#include <cstdio>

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

std::string Message(std::uint32_t code) {
    char* text = Vesk2WideToAscii(Vesk2ErrorMessage(std::int32_t(code)), 0xFFFFFFFFu, nullptr);
    std::string out = text ? text : "";
    Vesk2Free(text);
    return out;
}

long long Shown(std::uint32_t code) {
    return static_cast<long long>(static_cast<std::int32_t>(code));
}

std::string ShownName(const char16_t* name, std::string* hex) {
    std::string out;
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

std::vector<Entry> ReadList(const FileItem* first) {
    std::vector<Entry> out;
    for (const FileItem* item = first; item; item = item->next) {
        Entry entry;
        if (item->name) {
            entry.name = ShownName(item->name, &entry.nameHex);
            entry.exact = ExactName(item->name);
        } else if (item->nameUtf8) {
            entry.name = ShownText(item->nameUtf8);
            entry.exact = item->nameUtf8;
        }
        entry.isDirectory = item->isDirectory != 0;
        out.push_back(std::move(entry));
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

void PrintResult(const char* command, std::uint32_t code, const std::vector<std::string>& reasons) {
    if (Output().quiet) return;
    if (Output().json) {
        Json out = ResultJson(command, code);
        out["reasons"] = reasons;
        PrintJson(out);
        return;
    }
    std::fprintf(ToolOutput(), "result: %lld %s\n", Shown(code), Message(code).c_str());
}

void PrintOutcome(const char* command, const Outcome& outcome,
                  const std::vector<std::string>& reasons) {
    if (Output().quiet) return;
    if (Output().json) {
        Json out = ResultJson(command, outcome.code);
        if (outcome.withTime) out["timeOfSigning"] = TimeJson(outcome.timeOfSigning);
        out["reasons"] = reasons;
        for (int l = 0; l < 4; ++l) {
            Json list = Json::array();
            for (const Entry& e : outcome.lists[l]) {
                Json item{{"name", e.exact}, {"isDirectory", e.isDirectory}};
                if (!e.nameHex.empty()) item["nameHex"] = e.nameHex;
                list.push_back(std::move(item));
            }
            out[kListNames[l]] = std::move(list);
        }
        PrintJson(out);
        return;
    }
    std::fprintf(ToolOutput(), "result: %lld %s\n", Shown(outcome.code),
                 Message(outcome.code).c_str());
    if (outcome.withTime) {
        std::fprintf(ToolOutput(), "time of signing: %s\n",
                     outcome.timeOfSigning ? FormatDate(outcome.timeOfSigning).c_str() : "-");
    }
    // People read the lists sorted by name, folders marked with a "/", each
    // entry once (the library may record one twice, such as a missing
    // folder).
    for (int l = 0; l < 4; ++l) {
        std::vector<std::string> shown;
        shown.reserve(outcome.lists[l].size());
        for (const auto& e : outcome.lists[l]) shown.push_back(e.name + (e.isDirectory ? "/" : ""));
        std::sort(shown.begin(), shown.end());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        std::fprintf(ToolOutput(), "%s (%zu):\n", kListNames[l], shown.size());
        for (const std::string& name : shown) std::fprintf(ToolOutput(), "  %s\n", name.c_str());
    }
}

}  // namespace vesk2::cli
