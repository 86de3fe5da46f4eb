// SPDX-License-Identifier: Apache-2.0
// Dates in the 19-character UTC form.
#include "producer/timestamp.h"

#include <chrono>
#include <cstdio>

#include "producer/error.h"

namespace vesk2::producer {
namespace {

namespace chr = std::chrono;

// Turns a count of seconds since 1970 or a date text into the same form, YYYY-MM-DD_hh:mm:ss.
// FormatTime starts from the number, and Now feeds it the system clock. ParseTime starts from
// text, reads the fixed-width fields through Digits and checks the whole date before it prints.
// Digits fails on a short text or a non-digit, so its value counts only when it returns true.
// Input out of range or badly formed ends in an Error.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string FormatTime(std::int64_t seconds) {
    // Four-digit years only, as the signed objects hold them.
    const chr::sys_seconds at{chr::seconds(seconds)};
    // Floor rounds down before 1970 too: -1 gives the day 1969-12-31 and, through at - day, the
    // time 23:59:59.
    const chr::sys_days day = chr::floor<chr::days>(at);
    // Whole days are compared, so the last second of 9999-12-31 still passes.
    if (day < chr::sys_days(chr::year(0) / 1 / 1) || day > chr::sys_days(chr::year(9999) / 12 / 31))
        throw Error("time out of range");
    const chr::year_month_day date{day};
    const chr::hh_mm_ss<chr::seconds> time{at - day};
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u_%02d:%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

std::string Now() {
    return FormatTime(
        chr::duration_cast<chr::seconds>(chr::system_clock::now().time_since_epoch()).count());
}

std::string ParseTime(std::string_view text) {
    if (text == "now") return Now();
    std::string_view body = text;
    if (!body.empty() && (body.back() == 'Z' || body.back() == 'z')) body.remove_suffix(1);
    int year, month, day, hour = 0, minute = 0, second = 0;
    // The length test comes first, so that body[4] and body[7] exist.
    bool ok = body.size() >= 10 && Digits(body, 0, 4, year) && body[4] == '-' &&
              Digits(body, 5, 2, month) && body[7] == '-' && Digits(body, 8, 2, day);
    // Ten characters leave the time at zero: 2024-02-29 becomes 2024-02-29_00:00:00. Another
    // length must be exactly 19.
    if (ok && body.size() != 10) {
        ok = body.size() == 19 && (body[10] == '_' || body[10] == 'T' || body[10] == ' ') &&
             Digits(body, 11, 2, hour) && body[13] == ':' && Digits(body, 14, 2, minute) &&
             body[16] == ':' && Digits(body, 17, 2, second);
    }
    // A calendar date (no 2023-02-29) and a clock time.
    ok = ok &&
         chr::year_month_day{chr::year(year), chr::month(unsigned(month)), chr::day(unsigned(day))}
             .ok() &&
         hour <= 23 && minute <= 59 && second <= 59;
    if (!ok) {
        throw Error("bad date '" + std::string(text) +
                    "': use YYYY-MM-DD_hh:mm:ss, YYYY-MM-DDThh:mm:ss[Z], YYYY-MM-DD or now");
    }
    char out[80];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d_%02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return out;
}

}  // namespace vesk2::producer
