/*
 * Converts between date texts and seconds since 1970, all in UTC. ParseDate checks the text by
 * fixed positions and returns nothing unless the whole of it fits; the two Format functions share
 * one helper and differ only in the pattern. For example, "2024-01-01" parses to 1704067200, which
 * FormatIsoDate turns into "2024-01-01T00:00:00Z".
 */
#include "cli_dates.h"

#include <cstdio>
#include <ctime>

namespace vesk2::cli {
namespace {

// Reads exactly n decimal digits; signs, blanks and a text that ends too soon all fail.
bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> ParseDate(const std::string& text) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The length is tested before positions 4 and 7 are indexed.
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return std::nullopt;
    std::size_t end = 10;
    if (text.size() > 10) {
        char sep = text[10];
        if ((sep != '_' && sep != 'T' && sep != ' ') || !Digits(text, 11, 2, h) ||
            text.size() < 19 || text[13] != ':' || !Digits(text, 14, 2, mi) || text[16] != ':' ||
            !Digits(text, 17, 2, s))
            return std::nullopt;
        end = 19;
        // "Z" is accepted only after a full time; "2024-01-01Z" already failed at the separator.
        if (text.size() == 20 && text[19] == 'Z') end = 20;
    }
    // Second 60 is let through for leap seconds.
    if (end != text.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
#ifdef _WIN32
    return std::int64_t(_mkgmtime(&tm));
#else
    // Unlike mktime, this ignores the local time zone.
    return std::int64_t(timegm(&tm));
#endif
}

namespace {

// The pattern must take six ints, from year to second.
std::string Format(std::int64_t seconds, const char* form) {
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[48];
    std::snprintf(buf, sizeof buf, form, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace

std::string FormatDate(std::int64_t seconds) {
    return Format(seconds, "%04d-%02d-%02d %02d:%02d:%02d UTC");
}

std::string FormatIsoDate(std::int64_t seconds) {
    return Format(seconds, "%04d-%02d-%02dT%02d:%02d:%02dZ");
}

std::int64_t Now() {
    return std::int64_t(std::time(nullptr));
}

}  // namespace vesk2::cli
