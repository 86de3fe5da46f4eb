// SPDX-License-Identifier: Apache-2.0
// A listed file whose reads would wait for data. Such files (a FUSE file, a
// kernel interface such as /proc/kmsg) report themselves as regular files
// and answer a read without blocking with EAGAIN. This program stands one in
// with a pipe whose status it reports as that of a regular file of size 0:
// it replaces fstat for the whole program (the library's calls included)
// and passes every other call through.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>

#include "body_helpers.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

std::atomic<ino_t> g_pipeInode{0};

}  // namespace

extern "C" int fstat(int fd, struct stat* status) noexcept {
    using Real = int (*)(int, struct stat*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fstat"));
    int r = real(fd, status);
    if (r == 0 && S_ISFIFO(status->st_mode) && status->st_ino == g_pipeInode.load()) {
        status->st_mode = S_IFREG | 0444;
        status->st_size = 0;
    }
    return r;
}

using namespace bodytest;

namespace {

class StalledRead : public FolderTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(ends_), 0);
        struct stat status;
        ASSERT_EQ(fstat(ends_[0], &status), 0);
        g_pipeInode = status.st_ino;
        // Through this link the pipe opens as a new file of its own.
        link_ = "/proc/self/fd/" + std::to_string(ends_[0]);
    }
    void TearDown() override {
        g_pipeInode = 0;
        for (int& end : ends_) {
            if (end >= 0) close(end);
            end = -1;
        }
    }
    // Ends the writer's side, so that a read waiting on the pipe returns.
    void Release() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

    int ends_[2] = {-1, -1};
    std::string link_;
};

TEST_F(StalledRead, ReadFailsRatherThanWait) {
    vesk2::platform::File file;
    ASSERT_TRUE(file.OpenRead(vesk2::platform::ToUtf16(link_).c_str()));
    auto read = std::async(std::launch::async, [&] {
        char buffer[16];
        return file.Read(buffer, sizeof buffer);
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "Read waits for data";
        Release();
    }
    EXPECT_EQ(read.get(), -1);
}

TEST_F(StalledRead, AReadThatWouldWaitMakesTheFileInvalid) {
    Write("a.txt", "a");
    Write("b.txt", "b");
    std::string body = Body(Entry("a.txt") + Entry("b.txt"));
    fs::remove(Root() / "b.txt");
    fs::create_symlink(link_, Root() / "b.txt");
    auto verification = std::async(std::launch::async, [&] { return Verify(body); });
    if (verification.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the verification waits for data from b.txt";
        Release();
    }
    EXPECT_EQ(verification.get(), VESK2_ERR_HASH_MISMATCH);
    EXPECT_EQ(Lists(), (Outcomes{{"a.txt"}, {"b.txt"}, {}, {}}));
}

}  // namespace
