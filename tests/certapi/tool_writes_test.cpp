// SPDX-License-Identifier: Apache-2.0
// Files the tools write replace the old ones whole: a writer stopped at any
// point leaves the old file or the new one, never a part, and the library
// reading a certificate file while a tool rewrites it never sees a part.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "certapi_fixture.h"
#include "support/test_paths.h"
#include "vesk2.h"

namespace certapitest {
namespace {

const char kLeafTag[] = "(install (folder x))";

class ToolWrites : public CertApiTest {
  protected:
    void SetUp() override {
        CertApiTest::SetUp();
        Trust("root.acl", RootKey(), "(install)");
        // Two versions of one chain, told apart by their owner texts, long
        // enough that writing them takes more than one small write.
        const std::vector<Link> chain = {
            {MiddleKey(), LeafKey(), kLeafTag, false, Day(-1), Day(30)},
            {RootKey(), MiddleKey(), "(install)", true}};
        for (int version = 0; version < 2; ++version) {
            std::vector<std::string>& args = args_[version];
            args = {vesk2test::BinPath("vesk2-sign"), "certfile"};
            for (std::size_t i = 0; i < chain.size(); ++i) {
                const vesk2::producer::CertFileEntry entry = MakeEntry(chain[i]);
                const fs::path cert =
                    dir_ / ("in/" + std::to_string(version) + "-" + std::to_string(i) + ".cert");
                fs::create_directories(cert.parent_path());
                vesk2test::WriteFile(cert, vesk2::producer::FileEncoding(entry.signedCert.cert));
                vesk2test::WriteFile(cert.string() + ".sig",
                                     vesk2::producer::FileEncoding(entry.signedCert.signature));
                args.insert(args.end(), {"--cert", cert.string(), "--owner",
                                         std::string(3000, char('a' + version + 2 * i))});
            }
            args.insert(args.end(), {"--out", Target().string()});
        }
        fs::create_directories(HomeCerts());
    }

    fs::path Target() const { return HomeCerts() / "chain.cert"; }

    // Runs vesk2-sign writing the version; killed with SIGKILL after
    // `killAfter` when it is positive, and given a file size limit of
    // `sizeLimit` bytes (the system ends it with SIGXFSZ at the write that
    // would pass it) when that is not negative. Returns the wait status.
    int Write(int version, std::chrono::microseconds killAfter = {}, long sizeLimit = -1) const {
        std::vector<char*> argv;
        for (const std::string& arg : args_[version])
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (sizeLimit >= 0) {
                const rlimit size{rlim_t(sizeLimit), rlim_t(sizeLimit)};
                setrlimit(RLIMIT_FSIZE, &size);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (killAfter.count() > 0) {
            std::this_thread::sleep_for(killAfter);
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    std::vector<std::string> args_[2];
};

TEST_F(ToolWrites, AStoppedWriterLeavesTheOldFileOrTheNew) {
    ASSERT_EQ(Write(0), 0);
    const std::string first = vesk2test::ReadFile(Target());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Write(1), 0);
    const auto run = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    const std::string second = vesk2test::ReadFile(Target());
    ASSERT_NE(first, second);
    const std::string versions[2] = {first, second};
    int current = 1;
    auto expectWhole = [&](const std::string& what) {
        const std::string now = vesk2test::ReadFile(Target());
        EXPECT_TRUE(now == first || now == second)
            << what << ": a file of " << now.size() << " bytes, neither version";
        if (now == versions[1 - current]) current = 1 - current;
    };
    // Stopped by the file size limit at the start, in the middle and at the
    // last byte of the write: the point where a file written in place is
    // torn for certain.
    for (long limit : {0L, 1L, 4096L, long(second.size() / 2), long(second.size()) - 1}) {
        const int status = Write(1 - current, {}, limit);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << limit;
        expectWhole("size limit " + std::to_string(limit));
    }
    // Killed at points spread over a whole run, from its start to its end.
    const int trials = 40;
    for (int i = 0; i < trials; ++i) {
        Write(1 - current, run * (2 * i + 1) / (2 * trials));
        expectWhole("killed in trial " + std::to_string(i));
    }
}

TEST_F(ToolWrites, ReadersOfACertificateFileBeingRewrittenNeverFail) {
    ASSERT_EQ(Write(0), 0);
    ASSERT_EQ(Vesk2CertVerifyFileA("chain", kLeafTag, 0, 0), 0u);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, failures{0};
    std::atomic<std::uint32_t> failedWith{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done) {
                const std::uint32_t code = Vesk2CertVerifyFileA("chain", kLeafTag, 0, 0);
                ++reads;
                if (code != 0) {
                    ++failures;
                    failedWith = code;
                }
            }
        });
    }
    for (int i = 0; i < 24; ++i) EXPECT_EQ(Write(1 - i % 2), 0);
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(failures.load(), 0) << "of " << reads.load() << " reads; the last gave "
                                  << failedWith.load();
}

}  // namespace
}  // namespace certapitest
