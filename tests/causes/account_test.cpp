// SPDX-License-Identifier: Apache-2.0
// The failure account beyond the table: running out of memory anywhere in a
// failing verification or in handing out its record, the per-thread account
// of the exports without a context, and the log sink's order and threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cause_fixtures.h"
#include "platform/memory.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

namespace fs = std::filesystem;

class Account : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new vesk2test::TempDir();
        causes::LayOutCauses(dir_->path());
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        ASSERT_EQ(Vesk2GlobalDirectoryA(Path("global").c_str()), 0u);
        ASSERT_EQ(Vesk2HomeDirectoryA(Path("home").c_str()), 0u);
    }
    void TearDown() override {
        Vesk2SetLogSinkA(nullptr, nullptr, 0);
        Vesk2GlobalDirectoryA("");
        Vesk2HomeDirectoryA("");
    }
    static std::string Path(const std::string& relative) {
        return (dir_->path() / relative).string();
    }
    // A context for the folder against a manifest of the fixtures.
    static Vesk2ManifestContext* Context(const std::string& folder, const std::string& manifest,
                                         const char* tag = "(install)") {
        Vesk2ManifestContext* context = nullptr;
        EXPECT_EQ(
            CreateManifestContextA(&context, Path(folder).c_str(), Path(manifest).c_str(), tag),
            0u);
        return context;
    }
    static vesk2test::TempDir* dir_;
};

vesk2test::TempDir* Account::dir_ = nullptr;

// Every allocation of a failing verification and of its record fails in
// turn: the code is then the memory code with an account that says so, or
// the code and cause of the run without a failure; nothing leaks (the
// sanitizer suite) and nothing escapes.
TEST_F(Account, RunningOutOfMemoryGivesTheMemoryCauseOrTheWholeAccount) {
    struct Case {
        const char* folder;
        const char* manifest;
        const char* tag;
    } cases[] = {{"folder-changed", "good.manifest", "(install)"},
                 {"folder", "good.manifest", "(update)"},
                 {"folder", "broken-delegation.manifest", "(install)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        Vesk2ManifestContext* context = Context(c.folder, c.manifest, c.tag);
        const std::uint32_t expected = VerifyManifest(context, 0, 0);
        Vesk2FailureA* whole = nullptr;
        ASSERT_EQ(Vesk2ManifestFailureA(context, &whole), 0u);
        ASSERT_NE(whole, nullptr);
        const std::uint32_t cause = whole->cause;
        const std::string sentence = whole->sentence;
        Vesk2FreeFailureA(whole);
        bool injected = true;
        for (std::int64_t n = 0; injected; ++n) {
            vesk2::platform::MemFailAfter(n);
            const std::uint32_t code = VerifyManifest(context, 0, 0);
            Vesk2FailureA* record = nullptr;
            const std::uint32_t handed = Vesk2ManifestFailureA(context, &record);
            injected = vesk2::platform::MemFailureInjected();
            vesk2::platform::MemFailNever();
            if (handed == VESK2_ERR_MEM_ALLOC) {
                EXPECT_EQ(record, nullptr);
                // The account stays: asked again, it comes.
                ASSERT_EQ(Vesk2ManifestFailureA(context, &record), 0u);
            }
            ASSERT_NE(record, nullptr) << n;
            if (code == VESK2_ERR_MEM_ALLOC) {
                EXPECT_EQ(record->cause, VESK2_CAUSE_OUT_OF_MEMORY) << n;
            } else {
                EXPECT_EQ(code, expected) << n;
                EXPECT_EQ(record->cause, cause) << n;
                EXPECT_EQ(std::string(record->sentence), sentence) << n;
            }
            Vesk2FreeFailureA(record);
        }
        DeleteManifestContext(context);
    }
}

TEST_F(Account, ExportsWithoutAContextKeepTheThreadsAccount) {
    Vesk2Failure* record = nullptr;
    // A certificate file that is not there: the thread's account.
    EXPECT_NE(Vesk2CertVerifyFileA(Path("none.cert").c_str(), "(install)", 0, 0), 0u);
    ASSERT_EQ(Vesk2LastFailure(&record), 0u);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->code, 0u);
    EXPECT_NE(record->sentence[0], u'\0');
    Vesk2FreeFailure(record);

    // Another thread has an account of its own, and a success clears this
    // one.
    std::thread([] {
        Vesk2FailureA* other = nullptr;
        EXPECT_EQ(Vesk2LastFailureA(&other), 0u);
        EXPECT_EQ(other, nullptr);
    }).join();
    Vesk2ManifestContext* context = nullptr;
    EXPECT_EQ(CreateManifestContextA(&context, nullptr, "m", "(install)"), VESK2_ERR_INVALID_PARAM);
    Vesk2FailureA* bad = nullptr;
    ASSERT_EQ(Vesk2LastFailureA(&bad), 0u);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->code, std::uint32_t{VESK2_ERR_INVALID_PARAM});
    Vesk2FreeFailureA(bad);
    context = Context("folder", "good.manifest");
    ASSERT_EQ(Vesk2LastFailureA(&bad), 0u);
    EXPECT_EQ(bad, nullptr);
    DeleteManifestContext(context);

    EXPECT_EQ(Vesk2LastFailure(nullptr), std::uint32_t{VESK2_ERR_PARAM_NULL});
    EXPECT_EQ(Vesk2ManifestFailureA(nullptr, &bad), std::uint32_t{VESK2_ERR_PARAM_NULL});
    EXPECT_STREQ(Vesk2CauseNameA(VESK2_CAUSE_UNTRUSTED_ROOT), "VESK2_CAUSE_UNTRUSTED_ROOT");
    EXPECT_STREQ(Vesk2CauseNameA(9999), "VESK2_CAUSE_UNKNOWN");
    EXPECT_EQ(std::u16string(Vesk2CauseName(VESK2_CAUSE_OTHER_FOLDER)),
              u"VESK2_CAUSE_OTHER_FOLDER");
}

struct Line {
    std::thread::id thread;
    int level;
    std::string function;
    std::string text;
};

struct Collected {
    std::mutex lock;
    std::vector<Line> lines;
};

void Collect(void* user, int32_t level, const char* function, const char* text) {
    auto* collected = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> hold(collected->lock);
    collected->lines.push_back({std::this_thread::get_id(), level, function, text});
}

// The sink gets every line of a verification on the calling thread, the
// same lines in the same order whatever the hashing threads; after it is
// cleared it gets nothing.
TEST_F(Account, TheLogSinkHearsTheCallersLinesInOrder) {
    auto run = [&](std::uint32_t threads) {
        Collected collected;
        EXPECT_EQ(Vesk2SetLogSinkA(Collect, &collected, 5), 0u);
        Vesk2ManifestContext* context = Context("folder-changed", "good.manifest");
        SetVerifyThreads(context, threads);
        EXPECT_EQ(VerifyManifest(context, 0, 0), std::uint32_t{VESK2_ERR_HASH_MISMATCH});
        DeleteManifestContext(context);
        EXPECT_EQ(Vesk2SetLogSinkA(nullptr, nullptr, 0), 0u);
        std::vector<std::string> texts;
        for (const Line& line : collected.lines) {
            EXPECT_EQ(line.thread, std::this_thread::get_id());
            EXPECT_EQ(line.level, 5);
            // The telemetry lines carry counts that differ between runs.
            if (line.text.find("tatistic") != std::string::npos ||
                line.text.find("telemetry") != std::string::npos ||
                line.text.find("Verification status") != std::string::npos)
                continue;
            texts.push_back(line.function + ": " + line.text);
        }
        return texts;
    };
    const std::vector<std::string> one = run(1);
    ASSERT_FALSE(one.empty());
    bool named = false;
    for (const std::string& text : one)
        named = named || text.find("run.sh is invalid") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(run(8), one);

    // Cleared: nothing more arrives.
    Collected after;
    EXPECT_EQ(Vesk2SetLogSinkA(Collect, &after, 5), 0u);
    EXPECT_EQ(Vesk2SetLogSinkA(nullptr, nullptr, 5), 0u);
    Vesk2ManifestContext* context = Context("folder", "good.manifest");
    EXPECT_EQ(VerifyManifest(context, 0, 0), 0u);
    DeleteManifestContext(context);
    EXPECT_TRUE(after.lines.empty());
}

// Setting the sink from its own callback is refused; replacing it while
// other threads log never calls the old one after the call returned.
void Reenter(void* user, int32_t, const char16_t*, const char16_t*) {
    *static_cast<std::uint32_t*>(user) = Vesk2SetLogSink(nullptr, nullptr, 5);
}

TEST_F(Account, TheSinkCannotBeSetFromItsCallback) {
    std::uint32_t answer = 0;
    ASSERT_EQ(Vesk2SetLogSink(Reenter, &answer, 5), 0u);
    Vesk2ManifestContext* context = Context("folder", "good.manifest");
    VerifyManifest(context, 0, 0);
    DeleteManifestContext(context);
    EXPECT_EQ(Vesk2SetLogSink(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(answer, std::uint32_t{VESK2_ERR_NOT_SUPPORTED});
}

}  // namespace
