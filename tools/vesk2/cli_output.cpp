#include "cli_output.h"

#include <algorithm>
#include <cstdio>

#include "cli_dates.h"

namespace vesk2cli {
namespace {

const char* const kListNames[4] = {"valid", "invalid", "missing", "extra"};

// The trust engine's codes are negative numbers carried in the unsigned
// result: they are shown as such.
long long Shown(std::uint32_t code) {
    return static_cast<long long>(static_cast<std::int32_t>(code));
}

// Orders entries as their shown names (a folder's name with a "/" after it)
// sort bytewise, without building those names.
bool ShownLess(const Entry* a, const Entry* b) {
    const std::string_view x = a->name;
    const std::string_view y = b->name;
    const std::size_t common = std::min(x.size(), y.size());
    if (int c = x.compare(0, common, y, 0, common)) return c < 0;
    // One name is a prefix of the other: compare what follows, the shorter
    // name's part being at most its "/".
    auto at = [](const Entry* e, std::size_t i) -> int {
        if (i < e->name.size()) return static_cast<unsigned char>(e->name[i]);
        if (i == e->name.size() && e->isDirectory) return '/';
        return -1;
    };
    for (std::size_t i = common;; ++i) {
        int cx = at(a, i), cy = at(b, i);
        if (cx != cy) return cx < cy;
        if (cx < 0) return false;
    }
}

// Sorts entries as shown. The library gives each list in the reverse order
// of checking, which is nearly sorted once turned round: each folder's
// entries come in name order, and only a folder's own entry stands after
// them. So each entry is put in place from the end of what is already sorted,
// which costs one comparison for most; a list that needs more moves than a
// few per entry is sorted in full instead.
void SortShown(std::vector<const Entry*>& sorted) {
    std::reverse(sorted.begin(), sorted.end());
    std::size_t budget = 8 * sorted.size() + 64;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (!ShownLess(sorted[i], sorted[i - 1])) continue;
        const Entry* entry = sorted[i];
        auto at =
            std::upper_bound(sorted.begin(), sorted.begin() + std::ptrdiff_t(i), entry, ShownLess);
        std::size_t moves = std::size_t(sorted.begin() + std::ptrdiff_t(i) - at);
        if (moves > budget) {
            std::stable_sort(sorted.begin(), sorted.end(), ShownLess);
            return;
        }
        budget -= moves;
        std::move_backward(at, sorted.begin() + std::ptrdiff_t(i),
                           sorted.begin() + std::ptrdiff_t(i) + 1);
        *at = entry;
    }
}

}  // namespace

std::string Message(std::uint32_t code) {
    char* text = Vesk2WideToAscii(Vesk2ErrorMessage(std::int32_t(code)), 0xFFFFFFFFu, nullptr);
    std::string out = text ? text : "";
    Vesk2Free(text);
    return out;
}

std::vector<Entry> ReadList(const FileItem* first) {
    std::vector<Entry> out;
    for (const FileItem* item = first; item; item = item->next)
        out.push_back({item->nameUtf8 ? item->nameUtf8 : "", item->isDirectory != 0});
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

void PrintOutcome(const Outcome& outcome, bool json, bool withTime) {
    if (json) {
        std::printf("{\"code\": %lld, \"message\": %s", Shown(outcome.code),
                    JsonString(Message(outcome.code)).c_str());
        if (withTime) {
            std::printf(", \"timeOfSigning\": %lld", (long long)outcome.timeOfSigning);
            if (outcome.timeOfSigning)
                std::printf(", \"timeOfSigningText\": %s",
                            JsonString(FormatDate(outcome.timeOfSigning)).c_str());
        }
        for (int l = 0; l < 4; ++l) {
            std::printf(", \"%s\": [", kListNames[l]);
            const auto& list = outcome.lists[l];
            for (std::size_t i = 0; i < list.size(); ++i) {
                std::printf("%s{\"name\": %s, \"isDirectory\": %s}", i ? ", " : "",
                            JsonString(list[i].name).c_str(),
                            list[i].isDirectory ? "true" : "false");
            }
            std::printf("]");
        }
        std::printf("}\n");
        return;
    }
    std::printf("result: %lld %s\n", Shown(outcome.code), Message(outcome.code).c_str());
    if (withTime) {
        std::printf("time of signing: %s\n",
                    outcome.timeOfSigning ? FormatDate(outcome.timeOfSigning).c_str() : "-");
    }
    // People read the lists sorted by name, folders marked with a "/".
    for (int l = 0; l < 4; ++l) {
        std::vector<const Entry*> sorted;
        sorted.reserve(outcome.lists[l].size());
        for (const auto& e : outcome.lists[l]) sorted.push_back(&e);
        SortShown(sorted);
        std::printf("%s (%zu):\n", kListNames[l], sorted.size());
        for (const Entry* e : sorted) {
            std::fputs("  ", stdout);
            std::fwrite(e->name.data(), 1, e->name.size(), stdout);
            std::fputs(e->isDirectory ? "/\n" : "\n", stdout);
        }
    }
}

}  // namespace vesk2cli
