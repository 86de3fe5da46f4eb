// SPDX-License-Identifier: Apache-2.0
#include "logging/file_logger.h"

#include <bit>
#include <cstdio>
#include <new>
#include <string>

#include "logging/log_settings.h"
#include "platform/ansi_text.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/last_error.h"
#include "platform/process_info.h"
#include "platform/text.h"
#include "platform/wide_format.h"

namespace vesk2::log {
namespace {

static_assert(std::endian::native == std::endian::little,
              "log lines are written as UTF-16LE straight from memory");

constexpr std::size_t kFirstBuffer = 2048;
constexpr std::size_t kBufferLimit = 262144;  // buffers double while below this size
// Doubling from 2048 while below 262144 makes 131072 the last size tried, so the longest message
// is 131071 units plus its terminator. WriteV uses this constant to apply the same limit as the
// loop in WriteVA.
constexpr std::size_t kLargestBuffer = kBufferLimit / 2;
constexpr std::size_t kLineOverhead = 50;
constexpr std::uint32_t kUnknownSession = 0xDEADBEEF;
// When the offset is unknown the banner shows +59:59, since 3599 / 60 is 59 with 59 left over,
// which no real time zone can be mistaken for.
constexpr int kUnknownOffset = 3599;

}  // namespace

// Making the logger never throws: without its record it stays unregistered.
FileLogger::FileLogger() : config_(new (std::nothrow) LogConfig()) {}

FileLogger::~FileLogger() {
    vesk2::platform::LastErrorKeeper keep;
    // The banner has to go out before file_ and config_ are released, and before the section is
    // taken, because WriteLine takes it too.
    Write(BannerLevel(Options()), u"***  LOG AUTO-CLOSED ***");
    vesk2::platform::CriticalSectionLock lock(section_);
    file_.reset();
    config_.reset();
}

std::uint32_t FileLogger::Options() {
    vesk2::platform::CriticalSectionLock lock(section_);
    return config_ ? config_->options : 0;
}

void FileLogger::InitA(const char* component, const char* name, std::uint32_t level,
                       std::uint32_t options) {
    vesk2::platform::LastErrorKeeper keep;
    try {
        std::u16string wideComponent = vesk2::platform::AnsiToUtf16(component ? component : "");
        std::u16string wideName = vesk2::platform::AnsiToUtf16(name ? name : "");
        Init(wideComponent.c_str(), wideName.c_str(), level, options);
    } catch (...) {
        // Out of memory: the registration is lost, as every other failure.
    }
}

void FileLogger::Init(const char16_t* component, const char16_t* name, std::uint32_t level,
                      std::uint32_t options) {
    vesk2::platform::LastErrorKeeper keep;
    {
        vesk2::platform::CriticalSectionLock lock(section_);
        // While a file is open a further registration is ignored; Close must come first. A lazy
        // registration that has not yet opened its file can still be replaced.
        if (file_ || !config_) return;
        try {
            config_->component = component ? component : u"";
            config_->name = name ? name : u"";
        } catch (...) {
            return;
        }
        config_->defaultLevel = level;
        config_->options = options;
        config_->openPending = true;
        openPending_.store(true);
        // The configured level is not known until Open reads it, so the threshold is set to
        // verbose for now. Otherwise the first message could be filtered out before it reaches
        // WriteLine, which does the opening.
        if (options & kOptionLazyOpen) {
            threshold_.store(kLevelVerbose);
            debugOutput_.store(false);
            return;
        }
    }
    Open();
}

void FileLogger::Open() {
    {
        vesk2::platform::CriticalSectionLock lock(section_);
        // Several threads may see openPending_ set and call this together. The first does the
        // work; the others wait for the section, find the flag in config_ cleared and return
        // without a second file or banner.
        if (!config_ || !config_->openPending) return;
        const char16_t* component = config_->component.c_str();
        const char16_t* name = config_->name.c_str();
        debugOutput_.store(ReadLogSetting(u"DebugOutputLogging", component, name, 0) != 0);
        if (!file_) {
            threshold_.store(
                std::int32_t(ReadLogSetting(u"LogLevel", component, name, config_->defaultLevel)));
            std::unique_ptr<FileLowLevel> low(CreateFileLowLevel());
            std::unique_ptr<FileUtils> utils(CreateFileUtils());
            if (low && utils) {
                try {
                    // The new-initializer runs only once the memory is there,
                    // so the two stay ours when it is not.
                    file_.reset(new (std::nothrow) FileAccess(component, name, low.release(),
                                                              utils.release(), config_->options));
                } catch (...) {
                    // The half-made FileAccess freed what it had been given.
                }
            }
            // Without a file, logging goes on (to the debugger output, if set).
        }
        // Both flags must be cleared before the start banner is written, since WriteLine calls
        // Open again as long as openPending_ is set. They are cleared even when no file could be
        // made, so a failed opening is not retried for each message.
        config_->openPending = false;
        openPending_.store(false);
    }
    WriteStartBanner();
}

void FileLogger::WriteStartBanner() {
    std::uint32_t session = 0;
    if (!vesk2::platform::CurrentSessionId(&session)) session = kUnknownSession;
    int offset = 0;
    if (!vesk2::platform::LocalUtcOffsetMinutes(&offset)) offset = kUnknownOffset;
    // For an offset of 330 minutes this gives 5 hours and 30 minutes, shown as +5:30.
    int hours = offset / 60;
    int minutes = offset - 60 * hours;
    std::uint32_t options = Options();
    int level = BannerLevel(options);
    if (openPending_.load()) Open();
    if (IsFiltered(level)) return;
    static const char16_t kLineBreak[] = u"\r\n";
    if (debugOutput_.load()) vesk2::platform::DebugOutput(kLineBreak);
    {
        // The line break goes to the file directly, without time or level mark, so that a blank
        // line separates this run from what the file already holds. Its length is in bytes: two
        // UTF-16 units make 4.
        vesk2::platform::CriticalSectionLock lock(section_);
        if (file_) file_->Write(kLineBreak, 4);
    }
    // With this option the line times are in UTC, so the banner gives +00:00 as their offset and
    // adds the local one, from which a reader can work out local time.
    if (options & kOptionUtc) {
        Write(level, u"***  LOGGING STARTED  *** (UTC+00:00, local:%+02d:%02d, session: 0x%x)",
              hours, minutes, session);
    } else {
        Write(level, u"***  LOGGING STARTED  *** (UTC%+02d:%02d, session: 0x%x)", hours, minutes,
              session);
    }
}

void FileLogger::Close() {
    vesk2::platform::LastErrorKeeper keep;
    Write(BannerLevel(Options()), u"***  LOGGING ENDED  ***");
    vesk2::platform::CriticalSectionLock lock(section_);
    file_.reset();
    // The record is emptied but kept, because Init refuses to register without one; a later Init
    // can therefore start logging again.
    if (config_) {
        config_->component.clear();
        config_->name.clear();
        config_->defaultLevel = 0;
        config_->options = 0;
        config_->openPending = false;
    }
    openPending_.store(false);
}

void FileLogger::Flush() {
    vesk2::platform::LastErrorKeeper keep;
    vesk2::platform::CriticalSectionLock lock(section_);
    if (file_) file_->Flush();
}

void FileLogger::WriteV(int level, const char16_t* format, std::va_list args) {
    if (IsFiltered(level)) return;
    vesk2::platform::LastErrorKeeper keep;
    try {
        char16_t first[kFirstBuffer];
        // The result is the length the whole message needs, even when it was cut to fit. Below
        // 2048 the stack buffer holds it all; a message of 3000 units is formatted again into a
        // string of 3001.
        std::size_t length = vesk2::platform::WideFormatBoundedV(first, kFirstBuffer, format, args);
        if (length < kFirstBuffer) {
            WriteLine(level, first, length);
            return;
        }
        // The buffer doubles while below the limit, so the largest holds
        // kLargestBuffer units with the terminator.
        if (length >= kLargestBuffer) {
            Write(kLevelError, u"KV_ORN_LOG failure: too large message. Format: %s", format);
            return;
        }
        std::u16string text(length + 1, u'\0');
        vesk2::platform::WideFormatBoundedV(text.data(), text.size(), format, args);
        WriteLine(level, text.data(), length);
    } catch (...) {
        // Out of memory: the message is lost.
    }
}

void FileLogger::WriteVA(int level, const char* format, std::va_list args) {
    if (IsFiltered(level)) return;
    vesk2::platform::LastErrorKeeper keep;
    try {
        std::string narrow;
        int length = -1;
        for (std::size_t size = kFirstBuffer; size < kBufferLimit; size *= 2) {
            narrow.resize(size);
            std::va_list copy;
            // vsnprintf uses up the argument list it is given, so each round needs its own copy of
            // args.
            va_copy(copy, args);
            length = std::vsnprintf(narrow.data(), size, format ? format : "", copy);
            va_end(copy);
            if (length >= 0 && std::size_t(length) < size) break;
            // Resetting the length makes a message that fits no buffer look the same as a
            // formatting error once the loop ends, so both lead to the one failure line below.
            length = -1;
        }
        if (length < 0) {
            Write(kLevelError, u"KV_ORN_LOG failure: bad ANSI message. Format: %S", format);
            return;
        }
        std::u16string wide;
        try {
            wide =
                vesk2::platform::AnsiToUtf16(std::string_view(narrow.data(), std::size_t(length)));
        } catch (...) {
            Write(kLevelError, u"KV_ORN_LOG failure: unable to convert ANSI to UNICODE. Format: %S",
                  format);
            return;
        }
        WriteLine(level, wide.data(), wide.size());
    } catch (...) {
        Write(kLevelError, u"KV_ORN_LOG failure: bad ANSI message. Format: %S", format);
    }
}

void FileLogger::WriteLine(int level, const char16_t* message, std::size_t length) {
    // The time is taken before a pending open, so the start banner stands above the first message
    // although its own time may be slightly later.
    vesk2::platform::SystemTime t = vesk2::platform::CurrentTime((Options() & kOptionUtc) != 0);
    std::u16string body(message, length);
    // The copies made here can throw when memory is short; WriteV and WriteVA catch that. With
    // four-digit ids the fixed parts take 40 units plus the level mark, so marks of up to 9 units
    // fit within the 50 and longer ids reduce that room. Widen kLineOverhead when the prefix
    // grows, or lines will be dropped.
    std::u16string line(length + kLineOverhead, u'\0');
    std::size_t n = vesk2::platform::WideFormatBounded(
        line.data(), line.size(), u"%04d-%02d-%02d %02d:%02d:%02d.%03d [%04x.%04x] %s: %s\r\n",
        t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds,
        vesk2::platform::CurrentProcessId(), vesk2::platform::CurrentThreadId(), LevelMark(level),
        body.c_str());
    if (n >= line.size()) return;  // does not fit: dropped
    line.resize(n);
    if (openPending_.load()) {
        Open();
        // Open has just replaced the provisional verbose threshold with the configured one, so the
        // level has to be checked again.
        if (IsFiltered(level)) return;
    }
    if (debugOutput_.load()) vesk2::platform::DebugOutput(line);
    vesk2::platform::CriticalSectionLock lock(section_);
    if (file_) file_->Write(line.data(), std::uint32_t(line.size() * sizeof(char16_t)));
}

FileLowLevel* FileLogger::CreateFileLowLevel() {
    return new (std::nothrow) FileLowLevel();
}

FileUtils* FileLogger::CreateFileUtils() {
    return new (std::nothrow) FileUtils();
}

}  // namespace vesk2::log
