// SPDX-License-Identifier: Apache-2.0
#include "progress.h"

#include <cstdio>
#include <string>

#include "cli/system.h"
#include "cli_output.h"

namespace vesk2::cli {
namespace {

// Divides by 1024 until the value is below it or the units run out: 1536 becomes "1.5 KiB", 1023
// stays "1023 B". Plain bytes have no decimals.
std::string Bytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) bytes /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, unit ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(Vesk2ManifestContext* context)
    : context_(context), start_(std::chrono::steady_clock::now()) {
    // A null context_ marks the line as switched off: no callback is set and the destructor does
    // nothing.
    if (Output().quiet || !IsTerminal(ToolErrors())) {
        context_ = nullptr;
        return;
    }
    SetProgressCallback(context_, Heard, this);
}

ProgressLine::~ProgressLine() {
    if (!context_) return;
    // The callback holds a pointer to this object, so it is taken back before the object goes.
    SetProgressCallback(context_, nullptr, nullptr);
    if (width_) std::fprintf(ToolErrors(), "\r%*s\r", int(width_), "");
}

void ProgressLine::Heard(void* self, std::uint64_t files, std::uint64_t bytes) {
    ProgressLine& line = *static_cast<ProgressLine*>(self);
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - line.start_).count();
    // Nothing in the first second, then at most ten lines a second.
    if (seconds < 1.0 || (line.width_ && now - line.shownAt_ < std::chrono::milliseconds(100)))
        return;
    line.shownAt_ = now;
    char text[160];
    // The rate cannot divide by zero, as the first second has returned above.
    const int n = std::snprintf(text, sizeof text, "%llu files, %s checked (%s/s)",
                                static_cast<unsigned long long>(files),
                                Bytes(double(bytes)).c_str(), Bytes(bytes / seconds).c_str());
    const std::size_t width = n > 0 ? std::size_t(n) : 0;
    // Spaces cover what a longer line left behind: 37 characters after 40 get 3 spaces.
    std::fprintf(ToolErrors(), "\r%s%*s", text, int(line.width_ > width ? line.width_ - width : 0),
                 "");
    std::fflush(ToolErrors());
    // Keeps the widest line so far, which is what the destructor has to blank.
    if (width > line.width_) line.width_ = width;
}

}  // namespace vesk2::cli
