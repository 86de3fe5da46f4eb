// SPDX-License-Identifier: Apache-2.0
#include "sexp/time_stamp.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"

namespace vesk2::sexp {
namespace {

namespace chr = std::chrono;

// One byte more than the text, for the terminating NUL that SetTime copies along.
constexpr std::uint32_t kBufferSize = TimeStamp::kTextLength + 1;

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
    // Months outside 1..12 carry into the year, as in calendar arithmetic;
    // days, hours, minutes and seconds likewise carry by plain addition.
    const chr::year_month first =
        chr::year(static_cast<int>(year)) / chr::January + chr::months(static_cast<int>(month) - 1);
    const std::int64_t days =
        chr::sys_days(first / chr::day(1)).time_since_epoch().count() + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

platform::Result TimeStamp::SetTime(std::int64_t seconds) {
    // Floored to the day before the range is checked: the format holds
    // four-digit years only, and a day count far outside them is refused
    // before any calendar arithmetic is done with it.
    const chr::sys_seconds instant{chr::seconds(seconds)};
    const chr::sys_days day = chr::floor<chr::days>(instant);
    const std::int64_t dayCount = day.time_since_epoch().count();
    if (dayCount < -719528 || dayCount > 2932896) return platform::Result::TimeOutOfRange();
    const chr::year_month_day date{day};
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) return platform::Result::TimeOutOfRange();
    if (!data_ || capacity_ < kBufferSize) {
        auto* block = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(kBufferSize));
        if (!block) return VESK2_ERR_MEM_ALLOC;
        vesk2::platform::MemFree(data_);
        data_ = block;
        capacity_ = kBufferSize;
    }
    const chr::hh_mm_ss<chr::seconds> time{instant - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u_%02d:%02d:%02d", year,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    std::memcpy(data_, text, kBufferSize);
    length_ = kTextLength;
    return platform::kOk;
}

std::int64_t TimeStamp::ToTime() const {
    if (!data_ || length_ < kTextLength) return -1;
    // The separators at offsets 4, 7, 10, 13 and 16 are skipped without being checked.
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
    // When one text is a prefix of the other, the shorter counts as earlier: "2024-01" comes
    // before "2024-01-01_00:00:00".
    if (order == 0) order = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
    if (order == 0) return orEqual;
    // `later` asks whether `text` lies after `other`; otherwise the question is whether it lies
    // before.
    return later ? order > 0 : order < 0;
}

}  // namespace vesk2::sexp
