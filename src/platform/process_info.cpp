/*
 * Answers each question afresh from the kernel or /proc and keeps nothing between calls, so the
 * ids are also right after a fork and the functions can be called in any order.
 */
#include "platform/process_info.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/text.h"

namespace vesk2 {

std::uint32_t CurrentProcessId() {
    return std::uint32_t(getpid());
}

std::uint32_t CurrentThreadId() {
    return std::uint32_t(gettid());
}

bool CurrentSessionId(std::uint32_t* session) {
    int saved = errno;
    bool ok = false;
    int fd = open("/proc/self/sessionid", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[32];
        ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n > 0) {
            // read adds no terminator, but strtoull needs one; the read above left a byte for it.
            text[n] = '\0';
            char* end = nullptr;
            unsigned long long value = std::strtoull(text, &end, 10);
            // end equals text when there were no digits. 0xFFFFFFFF itself passes, and on failure
            // *session is not written.
            ok = end != text && value <= 0xFFFFFFFFull;
            if (ok) *session = std::uint32_t(value);
        }
    }
    errno = saved;
    return ok;
}

std::u16string ExecutablePath() {
    int saved = errno;
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    errno = saved;
    // A filled buffer may hold a truncated path, so it yields an empty string too.
    if (n <= 0 || std::size_t(n) >= sizeof path) return std::u16string();
    return ToUtf16(std::string_view(path, std::size_t(n)));
}

}  // namespace vesk2
