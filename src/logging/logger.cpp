// SPDX-License-Identifier: Apache-2.0
#include "logging/logger.h"

#include "logging/log_config.h"

namespace vesk2::log {

// Supplies what loggers share whatever they write to: the threshold tests, the level marks and the
// variadic calls, which pack their arguments for the virtual WriteV and WriteVA of the derived
// class. The variadic calls don't test the level themselves.
Logger::~Logger() = default;

// A level equal to the threshold still counts as enabled.
bool Logger::IsEnabled(int level) {
    return level <= Threshold();
}

bool Logger::IsFiltered(int level) {
    return level > Threshold();
}

const char16_t* Logger::LevelMark(int level) {
    switch (level) {
        case kLevelFatal:
            return u"*F";
        case kLevelError:
            return u"*E";
        case kLevelWarning:
            return u".W";
        case kLevelInfo:
            return u" I";
        case kLevelDebug:
            return u" D";
        case kLevelVerbose:
            return u" V";
        // Two blanks keep the mark two characters wide for an unknown level.
        default:
            return u"  ";
    }
}

int Logger::BannerLevel(std::uint32_t options) {
    return (options & kOptionBannersAtDebug) ? kLevelDebug : kLevelInfo;
}

void Logger::WriteA(int level, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    WriteVA(level, format, args);
    va_end(args);
}

void Logger::Write(int level, const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    WriteV(level, format, args);
    va_end(args);
}

}  // namespace vesk2::log
