// SPDX-License-Identifier: Apache-2.0
#include "platform/process_info.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/text.h"

namespace vesk2::platform {

// The logger stamps every line with both ids, so they are kept instead of
// asked of the kernel each time (two system calls per line). A fork gives
// the child a new process id and its one thread a new thread id: the fork
// handler renews the process id, and a thread's kept id counts only under
// the process id it was taken in.
namespace {

std::atomic<std::uint32_t> g_process_id{0};

void RenewProcessId() {
    g_process_id.store(std::uint32_t(getpid()), std::memory_order_relaxed);
}

std::uint32_t KeptProcessId() {
    static const bool registered = [] {
        RenewProcessId();
        pthread_atfork(nullptr, nullptr, &RenewProcessId);
        return true;
    }();
    (void)registered;
    return g_process_id.load(std::memory_order_relaxed);
}

struct KeptThreadId {
    std::uint32_t process = 0;
    std::uint32_t thread = 0;
};
thread_local KeptThreadId t_thread_id;

}  // namespace

std::uint32_t CurrentProcessId() {
    return KeptProcessId();
}

std::uint32_t CurrentThreadId() {
    const std::uint32_t process = KeptProcessId();
    if (t_thread_id.process != process) {
        t_thread_id.thread = std::uint32_t(gettid());
        t_thread_id.process = process;
    }
    return t_thread_id.thread;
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
            text[n] = '\0';
            char* end = nullptr;
            unsigned long long value = std::strtoull(text, &end, 10);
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
    if (n <= 0 || std::size_t(n) >= sizeof path) return std::u16string();
    return ToUtf16(std::string_view(path, std::size_t(n)));
}

bool ProcessIsRunning(std::uint32_t pid) {
    if (pid == 0 || pid > std::uint32_t(INT_MAX)) return false;
    const int saved = errno;
    // Signal 0 checks without sending; EPERM means another user's process.
    const bool running = kill(pid_t(pid), 0) == 0 || errno == EPERM;
    errno = saved;
    return running;
}

}  // namespace vesk2::platform
