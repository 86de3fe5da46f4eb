// SPDX-License-Identifier: Apache-2.0
#include "engine/ordered.h"

#include <chrono>

#include "engine/bytes.h"
#include "engine/keywords.h"

namespace vesk2::engine {
namespace {

// Checks and compares the atom values that bound a range. Dates and times are first matched
// against a fixed pattern that may be cut short at a group's end, and then the fields that are
// present are checked for their ranges. IsValidFor picks the check for an ordering type.
// CompareOrdered does not repeat these checks, so values should have passed IsValidFor for the
// same type before they are compared.
bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The atom must end at a group boundary of the pattern and match it there.
bool MatchesPattern(const SpkiString* value, const char* pattern, std::int32_t patternLength) {
    if (!value || !value->bytes || value->hintLength > 0) return false;
    if (value->length > patternLength) return false;
    // A '#' at the cut means a group was left unfinished: "2024" stops before '-' and passes,
    // "2024-" and "2024-0" do not. An empty value fails here as well, since both patterns start
    // with '#', so the callers can read the first field without a length test.
    if (value->length < patternLength && pattern[value->length] == '#') return false;
    for (std::int32_t i = 0; i < value->length; ++i) {
        std::uint8_t c = value->bytes[i];
        if (pattern[i] == '#' ? !IsDigit(c) : c != static_cast<std::uint8_t>(pattern[i])) {
            return false;
        }
    }
    return true;
}

// Does no checking: the bytes must already have matched the pattern and reach offset + width. For
// "2024-03", offset 5 and width 2 give 0 * 10 + 3 = 3.
int Field(const SpkiString* value, int offset, int width) {
    int number = 0;
    for (int i = 0; i < width; ++i) number = number * 10 + (value->bytes[offset + i] - '0');
    return number;
}

}  // namespace

// An empty value passes, as does a sign with nothing after it.
bool IsNumeric(const SpkiString* value) {
    if (!value || value->hintLength > 0) return false;
    if (value->length > 0 && !value->bytes) return false;
    std::int32_t i = 0;
    if (value->length > 0 && (value->bytes[0] == '+' || value->bytes[0] == '-')) i = 1;
    // A zero may lead only when it is the last byte: "0" and "-0" pass, "012" does not.
    if (i < value->length && value->bytes[i] == '0' && i + 1 != value->length) return false;
    for (; i < value->length; ++i) {
        if (!IsDigit(value->bytes[i])) return false;
    }
    return true;
}

bool IsDate(const SpkiString* value) {
    static const char kPattern[] = "####-##-##_##:##:##";
    if (!MatchesPattern(value, kPattern, 19)) return false;
    std::int32_t length = value->length;
    int year = Field(value, 0, 4);
    if (length >= 7) {
        int month = Field(value, 5, 2);
        // Tested apart from the calendar check below, because a value cut after the month never
        // gets that far.
        if (month < 1 || month > 12) return false;
        if (length >= 10) {
            int day = Field(value, 8, 2);
            const std::chrono::year_month_day date{std::chrono::year(year),
                                                   std::chrono::month(unsigned(month)),
                                                   std::chrono::day(unsigned(day))};
            // Knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
            if (!date.ok()) return false;
        }
    }
    if (length >= 13 && Field(value, 11, 2) > 23) return false;
    if (length >= 16 && Field(value, 14, 2) > 59) return false;
    // A leap second written as 60 is refused.
    if (length >= 19 && Field(value, 17, 2) > 59) return false;
    return true;
}

bool IsTime(const SpkiString* value) {
    static const char kPattern[] = "##:##:##";
    if (!MatchesPattern(value, kPattern, 8)) return false;
    if (Field(value, 0, 2) > 23) return false;
    if (value->length >= 5 && Field(value, 3, 2) > 59) return false;
    if (value->length >= 8 && Field(value, 6, 2) > 59) return false;
    return true;
}

// These five types are also the cases of IsValidFor and CompareOrdered; a new type has to be added
// in all three.
bool IsOrderingType(std::int32_t type) {
    return type == kKwAlpha || type == kKwBinary || type == kKwDate || type == kKwNumeric ||
           type == kKwTime;
}

bool IsValidFor(const SpkiString* value, std::int32_t type) {
    if (!value) return false;
    switch (type) {
        case kKwAlpha:
        case kKwBinary:
            // Any bytes will do, and unlike the other three types a display hint is allowed.
            return true;
        case kKwDate:
            return IsDate(value);
        case kKwTime:
            return IsTime(value);
        case kKwNumeric:
            return IsNumeric(value);
        default:
            return false;
    }
}

int CompareOrdered(const SpkiString* a, const SpkiString* b, std::int32_t type) {
    if (!a || !b) return kBytesUnknown;
    switch (type) {
        case kKwAlpha:
        case kKwDate:
        case kKwTime:
            // Dates and times can be compared as text because their fields have fixed widths, are
            // padded with zeros and run from the largest unit to the smallest.
            return CompareStrings(a, b);
        case kKwBinary:
            if (!SameHint(a, b)) return kBytesUnknown;
            return CompareDigits(a->bytes, a->length, b->bytes, b->length, 0x00);
        case kKwNumeric: {
            if (!SameHint(a, b)) return kBytesUnknown;
            if ((a->length > 0 && !a->bytes) || (b->length > 0 && !b->bytes)) return kBytesUnknown;
            bool aNegative = a->length > 0 && a->bytes[0] == '-';
            bool bNegative = b->length > 0 && b->bytes[0] == '-';
            // Different signs settle the order without looking at digits: "-5" is less than "3".
            if (aNegative != bNegative) return aNegative ? kBytesLess : kBytesGreater;
            std::int32_t aSkip = a->length > 0 && (a->bytes[0] == '+' || a->bytes[0] == '-');
            std::int32_t bSkip = b->length > 0 && (b->bytes[0] == '+' || b->bytes[0] == '-');
            int order = CompareDigits(a->bytes + aSkip, a->length - aSkip, b->bytes + bSkip,
                                      b->length - bSkip, '0');
            // CompareDigits sees magnitudes without signs, so two negatives need the answer turned
            // round: for "-7" and "-3" it reports 7 as greater, and the result is less. Equal and
            // unknown pass through unchanged.
            if (aNegative && order == kBytesLess) return kBytesGreater;
            if (aNegative && order == kBytesGreater) return kBytesLess;
            return order;
        }
        default:
            return kBytesUnknown;
    }
}

}  // namespace vesk2::engine
