// SPDX-License-Identifier: Apache-2.0
#include "sexp/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "sexp_test_util.h"

namespace {

using namespace sexptest;
using vesk2::sexp::TimeStamp;

// Checks the conversion between seconds since 1970 and the 19-character UTC text of a TimeStamp,
// in both directions. Stamp and Time wrap SetTime and ToTime for single values, and InZones
// repeats a test body under several local zones, because the result must not depend on the zone.
// Two reference functions recompute dates with integer arithmetic so that whole ranges can be
// compared. The remaining tests cover malformed text, reuse of the buffer and CompareDates.
std::string Stamp(std::int64_t seconds) {
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    if (!stamp->SetTime(seconds).ok()) return "<failed>";
    return std::string(reinterpret_cast<const char*>(stamp->Data()), stamp->Length());
}

std::int64_t Time(const std::string& text) {
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    stamp->SetBytes(text.data(), static_cast<std::uint32_t>(text.size()), 0);
    return stamp->ToTime();
}

// Runs the body under each time zone, restoring the process's zone after.
template <class Body>
void InZones(Body body) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the setenv calls below may invalidate the pointer getenv
    // returned. Afterwards the pointer serves just to tell whether TZ was set.
    std::string keep = saved ? saved : "";
    for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe",
                             "Asia/Kathmandu", "Pacific/Kiritimati", "XYZ+11:30"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value before the body runs.
        tzset();
        body(zone);
    }
    if (saved) {
        setenv("TZ", keep.c_str(), 1);
    } else {
        // A variable that was unset is removed again, as an empty TZ is not the same as none.
        unsetenv("TZ");
    }
    tzset();
}

TEST(TimeStamp, KnownInstants) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01_00:00:00"},
        {86400, "1970-01-02_00:00:00"},
        {1299334020, "2011-03-05_14:07:00"},
        {951782400, "2000-02-29_00:00:00"},
        {-1, "1969-12-31_23:59:59"},
        {253402300799, "9999-12-31_23:59:59"},
        {-62167219200, "0000-01-01_00:00:00"},
        {4107542399, "2100-02-28_23:59:59"},
    };
    InZones([&](const char* zone) {
        for (const Case& c : cases) {
            EXPECT_EQ(Stamp(c.seconds), c.text) << zone;
            EXPECT_EQ(Time(c.text), c.seconds) << zone << " " << c.text;
        }
    });
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    // One second past 9999-12-31_23:59:59, where the year would need a fifth digit. The next line
    // is one second before year 0, and the two extremes after it must be refused as well.
    EXPECT_EQ(stamp->SetTime(253402300800), vesk2::platform::Result::TimeOutOfRange());
    EXPECT_EQ(stamp->SetTime(-62167219201), vesk2::platform::Result::TimeOutOfRange());
    EXPECT_EQ(stamp->SetTime(INT64_MIN), vesk2::platform::Result::TimeOutOfRange());
    EXPECT_EQ(stamp->SetTime(INT64_MAX), vesk2::platform::Result::TimeOutOfRange());
}

TEST(TimeStamp, SetTimeReusesOnlyABufferThatHoldsTheText) {
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    ASSERT_EQ(stamp->SetBytes("abc", 3, 0), vesk2::platform::kOk);
    ASSERT_EQ(stamp->SetTime(0), vesk2::platform::kOk);
    // Taken after the first SetTime, because the three-byte buffer from SetBytes is too short for
    // 19 characters and may be replaced. From here on the text fits, so the address must stay the
    // same.
    const std::uint8_t* buffer = stamp->Data();
    ASSERT_EQ(stamp->SetTime(86400), vesk2::platform::kOk);
    EXPECT_EQ(stamp->Data(), buffer);
    EXPECT_EQ(stamp->Data()[19], 0);  // the uncounted NUL
    // Append takes over a reference, so AddRef supplies one for the list while stamp keeps its
    // own. Without it the same reference would be released twice.
    EXPECT_EQ(Canonical(*[&] {
                  Ref<SExpression> l(new SExpression(nullptr));
                  stamp->AddRef();
                  l->Append(stamp.Get());
                  return l;
              }()),
              "(19:1970-01-02_00:00:00)");
}

TEST(TimeStamp, ToTimeReversesSetTimeForEveryDayInEveryZone) {
    // Every day from 1970 to 2100, at an hour that moves through the day,
    // so that daylight-time changes in every zone are crossed.
    InZones([](const char* zone) {
        Ref<TimeStamp> stamp(new TimeStamp(nullptr));
        // 47847 days are 131 years of 365 days plus 32 leap days, as 2100 has none, so the last
        // day is 2100-12-31.
        for (std::int64_t day = 0; day < 47847; ++day) {
            // The time of day moves on by 3607 seconds, an hour and seven seconds, from one day to
            // the next and wraps at 86400: day 24 comes to 86568, which is 168 seconds past
            // midnight.
            std::int64_t seconds = day * 86400 + (day * 3607) % 86400;
            ASSERT_EQ(stamp->SetTime(seconds), vesk2::platform::kOk);
            ASSERT_EQ(stamp->ToTime(), seconds) << zone << " day " << day;
        }
    });
}

// The civil-date formulas the stamps were computed with before they came
// from std::chrono, kept here as the reference the chrono form must match.
std::int64_t ReferenceDaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Years are counted from March, so that January and February belong to the year before and a
    // leap day comes last.
    year -= month <= 2;
    // Division in C++ truncates towards zero, so negative years are shifted first to round down:
    // year -1 gives -400 / 400 = -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days before a month counted from March as 0: April is month 1 and gives (153 + 2) / 5 = 31,
    // the length of March.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and the day in it 135080,
    // so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

std::string ReferenceStamp(std::int64_t days, std::int64_t rest) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. For day 135080 of an era this
    // is (135080 - 92 + 3 - 0) / 365 = 369, which with era 4 and January's extra year makes 1970.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d:%02d:%02d", year, month, day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

TEST(TimeStamp, ChronoArithmeticMatchesTheCivilFormulas) {
    // Every day of the years 0 to 9999, at a time of day that moves.
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    for (std::int64_t day = -719528; day <= 2932896; ++day) {
        // The remainder is zero or negative for days before 1970, so a full day is added: day -1
        // gives -3607 + 86400 = 82793. A remainder of zero becomes 86400, which the later % 86400
        // folds back to 0.
        const std::int64_t rest = (day * 3607) % 86400 + (day < 0 ? 86400 : 0);
        const std::int64_t seconds = day * 86400 + rest % 86400;
        ASSERT_EQ(stamp->SetTime(seconds), vesk2::platform::kOk) << day;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(stamp->Data()), 19),
                  ReferenceStamp(day, rest % 86400))
            << day;
    }
    // The stamp's fields as ToTime reads them: any four-digit year, any
    // two-digit month and day, carried over as in calendar arithmetic.
    for (std::int64_t year = 0; year <= 9999; ++year) {
        for (std::int64_t month = 0; month <= 99; ++month) {
            // Month 0 gives index -1 and carry -1, December of the year before; month 13 gives
            // index 12 and carry 1, the next January. The fixed -1 is enough because months start
            // at 0 here.
            const std::int64_t index = month - 1, carry = index >= 0 ? index / 12 : -1;
            const std::int64_t first =
                ReferenceDaysFromCivil(year + carry, index - carry * 12 + 1, 1);
            // Day 0 is the last day of the month before, and 99 runs on into later months. The 99
            // seconds carry over in the same way.
            for (std::int64_t day : {0, 1, 29, 31, 99}) {
                ASSERT_EQ(vesk2::sexp::UtcToSeconds(year, month, day, 23, 59, 99),
                          (first + day - 1) * 86400 + 23 * 3600 + 59 * 60 + 99)
                    << year << "-" << month << "-" << day;
            }
        }
    }
}

TEST(TimeStamp, DaylightChangeHoursNameOneInstant) {
    // 2021-03-28 01:30 UTC and 2021-10-31 01:30 UTC lie in the hours when
    // Europe's clocks change; 02:30 on 2021-03-14 does not exist in New York.
    struct Case {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"2021-03-28_01:30:00", 1616895000},
        {"2021-10-31_01:30:00", 1635643800},
        {"2021-03-14_02:30:00", 1615689000},
        {"2021-11-07_01:30:00", 1636248600},
    };
    InZones([&](const char* zone) {
        for (const Case& c : cases) EXPECT_EQ(Time(c.text), c.seconds) << zone << " " << c.text;
    });
}

// The fourth case has a capital letter O in place of the year's zero and fails as a non-digit.
// Month 13 of 1970 is 1971-01-01, which is 365 * 86400 = 31536000 seconds.
TEST(TimeStamp, ShortOrNonDigitStampsGiveMinusOne) {
    struct Case {
        std::string text;
        std::int64_t seconds;
    } cases[] = {
        {"", -1},
        {"1970-01-02_00:00:0", -1},
        {"1970-01-02_00:00:0x", -1},
        {"197O-01-02_00:00:00", -1},
        {"1970-01-02 00:00:00", 86400},     // separators are not checked
        {"1970/01/02T00.00.00Z", 86400},    // longer texts: the first 19 bytes
        {"1970-13-01_00:00:00", 31536000},  // month 13 is next January
        {"1970-01-01_24:00:00", 86400},
    };
    for (const Case& c : cases) EXPECT_EQ(Time(c.text), c.seconds) << c.text;
    Ref<TimeStamp> empty(new TimeStamp(nullptr));
    EXPECT_EQ(empty->ToTime(), -1);
}

// With later set the text must lie after the stamp, otherwise before it, and orEqual lets equality
// pass too. Text beyond 19 characters does not count, so "... and more" equals the stamp, while
// the shorter "2011" sorts before it.
TEST(TimeStamp, CompareDates) {
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    ASSERT_EQ(stamp->SetTime(1299334020), vesk2::platform::kOk);  // 2011-03-05_14:07:00
    struct Case {
        const char* text;
        bool later, orEqual, result;
    } cases[] = {
        {"2011-03-05_14:07:00", false, false, false},
        {"2011-03-05_14:07:00", false, true, true},
        {"2011-03-05_14:07:00", true, false, false},
        {"2011-03-05_14:07:00", true, true, true},
        {"2011-03-05_14:06:59", false, false, true},
        {"2011-03-05_14:06:59", true, false, false},
        {"2011-03-05_14:07:01", true, false, true},
        {"2011-03-05_14:07:01", false, true, false},
        {"2011-03-05_14:07:00 and more", false, false, false},
        {"2011-03-05_14:07:00 and more", false, true, true},
        {"2011", false, false, true},
        {"", true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vesk2::sexp::CompareDates(c.text, stamp.Get(), c.later, c.orEqual), c.result)
            << c.text << " later " << c.later << " or-equal " << c.orEqual;
    }
    // Without a stamp the answer is false, even with orEqual set.
    EXPECT_FALSE(vesk2::sexp::CompareDates("2011-03-05_14:07:00", nullptr, false, true));
}

}  // namespace
