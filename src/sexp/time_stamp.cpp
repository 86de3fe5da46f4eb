#include "sexp/time_stamp.h"

#include <cstdio>
#include <cstring>

#include "platform/memory.h"

namespace vesk2::sexp {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint32_t kBufferSize = TimeStamp::kTextLength + 1;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t* year, int* month, int* day) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The decimal value of `count` digits at `text`, or -1 for a non-digit.
std::int64_t Digits(const std::uint8_t* text, int count) {
    std::int64_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::int64_t UtcToSeconds(std::int64_t year, std::int64_t month, std::int64_t day,
                          std::int64_t hour, std::int64_t minute, std::int64_t second) {
    // Months outside 1..12 carry into the year, as in calendar arithmetic.
    std::int64_t monthIndex = month - 1;
    year += FloorDiv(monthIndex, 12);
    monthIndex -= FloorDiv(monthIndex, 12) * 12;
    std::int64_t days = DaysFromCivil(year, monthIndex + 1, 1) + (day - 1);
    return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

platform::Result TimeStamp::SetTime(std::int64_t seconds) {
    std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    // Beyond this range the day count is far outside every representable
    // year; the format holds four-digit years only. Checked before the
    // remainder is formed, which would overflow for the extreme counts.
    if (days < -719528 || days > 2932896) return platform::Result::TimeOutOfRange();
    std::int64_t rest = seconds - days * kSecondsPerDay;
    std::int64_t year;
    int month, day;
    CivilFromDays(days, &year, &month, &day);
    if (year < 0 || year > 9999) return platform::Result::TimeOutOfRange();
    if (!data_ || capacity_ < kBufferSize) {
        auto* block = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(kBufferSize));
        if (!block) return VESK2_ERR_MEM_ALLOC;
        vesk2::platform::MemFree(data_);
        data_ = block;
        capacity_ = kBufferSize;
    }
    int hour = static_cast<int>(rest / 3600), minute = static_cast<int>(rest / 60 % 60),
        second = static_cast<int>(rest % 60);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d:%02d:%02d", static_cast<int>(year), month,
                  day, hour, minute, second);
    std::memcpy(data_, text, kBufferSize);
    length_ = kTextLength;
    return platform::kOk;
}

std::int64_t TimeStamp::ToTime() const {
    if (!data_ || length_ < kTextLength) return -1;
    std::int64_t year = Digits(data_, 4), month = Digits(data_ + 5, 2), day = Digits(data_ + 8, 2),
                 hour = Digits(data_ + 11, 2), minute = Digits(data_ + 14, 2),
                 second = Digits(data_ + 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return -1;
    return UtcToSeconds(year, month, day, hour, minute, second);
}

bool CompareDates(const char* text, const TimeStamp* other, bool later, bool orEqual) {
    if (!other || !text) return false;
    std::size_t mine = 0;
    while (mine < TimeStamp::kTextLength && text[mine] != '\0') ++mine;
    std::size_t theirs =
        other->Length() < TimeStamp::kTextLength ? other->Length() : TimeStamp::kTextLength;
    std::size_t common = mine < theirs ? mine : theirs;
    int order = common ? std::memcmp(text, other->Data(), common) : 0;
    if (order == 0) order = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
    if (order == 0) return orEqual;
    return later ? order > 0 : order < 0;
}

}  // namespace vesk2::sexp
