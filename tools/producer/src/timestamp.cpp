// Dates in the 19-character UTC form.
#include "producer/timestamp.h"

#include <cstdio>
#include <ctime>

#include "producer/error.h"

namespace vesk2::producer {
namespace {

// Converts between system time or user input and the form YYYY-MM-DD_hh:mm:ss. FormatTime prints
// seconds since 1970 in UTC, while ParseTime checks typed dates field by field and prints them in
// the same layout. Digits reads a fixed number of decimal digits, refusing signs, blanks and short
// text, so parsed fields are never negative.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// 2000 and 2024 are leap years, 1900 is not.
bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

std::string FormatTime(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
#if defined(_WIN32)
    if (gmtime_s(&parts, &t) != 0) throw Error("time out of range");
#else
    if (!gmtime_r(&t, &parts)) throw Error("time out of range");
#endif
    char text[80];
    // tm counts years from 1900 and months from 0.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string Now() {
    return FormatTime(static_cast<std::int64_t>(std::time(nullptr)));
}

std::string ParseTime(std::string_view text) {
    if (text == "now") return Now();
    std::string_view body = text;
    // Drops a single Z, after a bare date too.
    if (!body.empty() && (body.back() == 'Z' || body.back() == 'z')) body.remove_suffix(1);
    int year, month, day, hour = 0, minute = 0, second = 0;
    // The length test comes first so that indexing body[4] and body[7] stays in bounds.
    bool ok = body.size() >= 10 && Digits(body, 0, 4, year) && body[4] == '-' &&
              Digits(body, 5, 2, month) && body[7] == '-' && Digits(body, 8, 2, day);
    if (ok && body.size() != 10) {
        ok = body.size() == 19 && (body[10] == '_' || body[10] == 'T' || body[10] == ' ') &&
             Digits(body, 11, 2, hour) && body[13] == ':' && Digits(body, 14, 2, minute) &&
             body[16] == ':' && Digits(body, 17, 2, second);
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The order matters: ok guards fields that are still unset after a failed parse, and the month
    // range guards the index into days. 2024-02-29 passes as 29 <= 28 + 1, 2023-02-29 fails, and
    // so does a leap second of 60.
    ok = ok && month >= 1 && month <= 12 && day >= 1 &&
         day <= days[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0) && hour <= 23 &&
         minute <= 59 && second <= 59;
    if (!ok) {
        throw Error("bad date '" + std::string(text) +
                    "': use YYYY-MM-DD_hh:mm:ss, YYYY-MM-DDThh:mm:ss[Z], YYYY-MM-DD or now");
    }
    char out[80];
    // A bare date keeps the zero time: 2024-02-29 becomes 2024-02-29_00:00:00.
    std::snprintf(out, sizeof out, "%04d-%02d-%02d_%02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return out;
}

}  // namespace vesk2::producer
