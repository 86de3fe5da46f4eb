// SPDX-License-Identifier: Apache-2.0
#include "cli_dates.h"

#include <chrono>
#include <cstdio>

namespace vesk2::cli {
namespace {

namespace chr = std::chrono;

// Fails on a text that ends before n digits, so ParseDate may call it before checking the length.
// A sign or a space is refused too, hence no field is ever negative. `out` may hold a partial
// number after a failure.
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
    // The length test must come before text[4] and text[7] are read; Digits checks its own range.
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
        // A twentieth character other than "Z" leaves `end` at 19, and the size comparison below
        // then refuses the text.
        if (text.size() == 20 && text[19] == 'Z') end = 20;
    }
    // A calendar date (no 2023-02-29, no 2024-02-31) and a clock time, as
    // the library's own reader takes them.
    const chr::year_month_day date{chr::year(y), chr::month(unsigned(mo)), chr::day(unsigned(d))};
    if (end != text.size() || !date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const chr::sys_seconds at =
        chr::sys_days(date) + chr::hours(h) + chr::minutes(mi) + chr::seconds(s);
    // "1970-01-02" gives 86400, and "1969-12-31" gives -86400.
    return std::int64_t(at.time_since_epoch().count());
}

namespace {

// `form` must take six values in this order: an int year, unsigned month and day, then int hours,
// minutes and seconds.
std::string Format(std::int64_t seconds, const char* form) {
    const chr::sys_seconds at{chr::seconds(seconds)};
    // Rounding down keeps the clock time from going negative before 1970: -1 falls on day -1 with
    // 86399 seconds left, shown as 1969-12-31 23:59:59.
    const chr::sys_days day = chr::floor<chr::days>(at);
    const chr::year_month_day date{day};
    const chr::hh_mm_ss<chr::seconds> time{at - day};
    char buf[48];
    std::snprintf(buf, sizeof buf, form, int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()));
    return buf;
}

}  // namespace

std::string FormatDate(std::int64_t seconds) {
    return Format(seconds, "%04d-%02u-%02u %02d:%02d:%02d UTC");
}

std::string FormatIsoDate(std::int64_t seconds) {
    return Format(seconds, "%04d-%02u-%02uT%02d:%02d:%02dZ");
}

std::int64_t Now() {
    return chr::duration_cast<chr::seconds>(chr::system_clock::now().time_since_epoch()).count();
}

}  // namespace vesk2::cli
