// SPDX-License-Identifier: Apache-2.0
#include "platform/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace vesk2::platform {
namespace {

// A write may take only part of the data, so the loop goes on from the first unwritten byte. An
// interrupted call is repeated; another error or a zero result drops the rest silently.
void WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= std::size_t(n);
    }
}

}  // namespace

bool DebuggerAttached() {
    int saved = errno;
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    bool attached = false;
    if (fd >= 0) {
        char buffer[4096];
        // One byte is kept back for the terminator that strstr needs.
        ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        if (n > 0) {
            buffer[n] = '\0';
            // The newline in front ties the match to the start of a line.
            const char* line = std::strstr(buffer, "\nTracerPid:");
            if (line) {
                line += std::strlen("\nTracerPid:");
                while (*line == ' ' || *line == '\t') ++line;
                // The kernel writes 0 when nothing traces the process, so a first digit of 1 to 9
                // means a tracer.
                attached = *line >= '1' && *line <= '9';
            }
        }
    }
    errno = saved;
    return attached;
}

void SystemDebugOutput(std::u16string_view text) {
    // Asked anew on each call, so a debugger attached later still gets the output that follows.
    if (!DebuggerAttached()) return;
    int saved = errno;
    try {
        std::string narrow = ToUtf8(text);
        WriteAll(2, narrow.data(), narrow.size());
    } catch (...) {
        // Out of memory: the diagnostic is lost, as the platform's would be.
    }
    errno = saved;
}

}  // namespace vesk2::platform
