// SPDX-License-Identifier: Apache-2.0
// Hashing on worker threads changes nothing but the time: the code, the four
// lists in their order and the log lines are those of one thread, over the
// sample folder and over random folders with random changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "../stores/log_watch.h"
#include "body_helpers.h"
#include "manifest/manifest.h"

using namespace bodytest;

namespace {

// Everything a verification gives its caller and its log.
struct Seen {
    std::uint32_t code = 0;
    std::vector<std::string> valid, invalid, missing, extra, log;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& run, std::ostream* os) {
    *os << "code " << run.code;
    for (const auto* list : {&run.valid, &run.invalid, &run.missing, &run.extra, &run.log}) {
        *os << " [";
        for (const auto& name : *list) *os << " " << name;
        *os << " ]";
    }
}

class ParallelVerify : public FolderTest {
  public:
    // Makes `file` a name that cannot be opened: on Linux a link to nothing,
    // on Windows a file this process holds open without sharing, until
    // ReleaseHeld.
    void MakeUnopenable(const fs::path& file) {
        fs::remove(file);
#if defined(_WIN32)
        HANDLE held = CreateFileW(file.wstring().c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << file;
        held_.push_back(held);
#else
        fs::create_symlink(Root() / "nowhere", file);
#endif
    }
    void ReleaseHeld() {
#if defined(_WIN32)
        for (HANDLE held : held_) CloseHandle(held);
        held_.clear();
#endif
    }

  protected:
    void TearDown() override {
        ReleaseHeld();
    }
    Seen VerifyOn(const std::string& body, unsigned threads) {
        Context().verifyThreads = threads;
        storetest::LogWatch watch;
        Seen run;
        run.code = Verify(body).Code();
        run.valid = ListNames(Context().valid, RootText());
        run.invalid = ListNames(Context().invalid, RootText());
        run.missing = ListNames(Context().missing, RootText());
        run.extra = ListNames(Context().extra, RootText());
        run.log = watch.Texts();
        return run;
    }
    // The runs with 2 and 8 threads equal the one with 1; returns that one.
    Seen ExpectSameOnAnyThreads(const std::string& body, const std::string& what) {
        Seen one = VerifyOn(body, 1);
        for (unsigned threads : {2u, 8u})
            EXPECT_EQ(VerifyOn(body, threads), one) << what << ", " << threads << " threads";
        return one;
    }

  private:
#if defined(_WIN32)
    std::vector<HANDLE> held_;
#endif
};

// The folder tests' sample: top.txt, a/one.txt, a/two.txt, b/c/deep.txt.
TEST_F(ParallelVerify, SampleFolderWithEveryKindOfChange) {
    struct Case {
        const char* what;
        void (*change)(ParallelVerify&);
    } cases[] = {
        {"intact", [](ParallelVerify&) {}},
        {"changed", [](ParallelVerify& t) { t.Write("a/two.txt", "3"); }},
        {"missing", [](ParallelVerify& t) { fs::remove(t.Root() / "a/one.txt"); }},
        {"missing folder", [](ParallelVerify& t) { fs::remove_all(t.Root() / "b/c"); }},
        {"extra", [](ParallelVerify& t) { t.Write("b/c/new.txt", "n"); }},
        {"case",
         [](ParallelVerify& t) { fs::rename(t.Root() / "a/one.txt", t.Root() / "a/ONE.TXT"); }},
        {"unreadable", [](ParallelVerify& t) { t.MakeUnopenable(t.Root() / "a/two.txt"); }},
        {"a folder where a file is listed",
         [](ParallelVerify& t) {
             fs::remove(t.Root() / "top.txt");
             fs::create_directories(t.Root() / "top.txt");
         }},
    };
    for (const Case& c : cases) {
        ReleaseHeld();
        std::error_code ec;
        fs::remove_all(Root(), ec);
        Write("top.txt", "top");
        Write("a/one.txt", "1");
        Write("a/two.txt", "2");
        Write("b/c/deep.txt", "deep");
        std::string files = Entry("a/one.txt") + Entry("a/two.txt");
        std::string folders =
            DirEntry("a", files) + DirEntry("b", DirEntry("c", Entry("b/c/deep.txt")));
        std::string filesOnly = Entry("top.txt") + files;
        c.change(*this);
        Seen run = ExpectSameOnAnyThreads(Body(folders), std::string(c.what) + ", folders");
        EXPECT_FALSE(run.log.empty()) << c.what;
        ExpectSameOnAnyThreads(Body(filesOnly), std::string(c.what) + ", files only");
    }
}

// Random folders of a few levels with files from empty to several pieces
// long, each changed at random: contents, missing and extra files, names in
// another case, ignored names, files that cannot be opened, a missing
// folder, and one file that keeps changing while the checks read it (it
// never matches its digest, whenever it is read).
TEST_F(ParallelVerify, RandomFoldersWithRandomChanges) {
    std::mt19937 random(2026);
    for (int round = 0; round < 8; ++round) {
        ReleaseHeld();
        std::error_code ec;
        fs::remove_all(Root(), ec);
        context_.reset();
        // The tree and its body.
        std::vector<std::string> paths;
        std::function<std::string(const std::string&, int)> make = [&](const std::string& at,
                                                                       int depth) {
            std::string entries;
            int files = 2 + int(random() % 8);
            for (int i = 0; i < files; ++i) {
                std::string name = "f" + std::to_string(i) + (random() % 2 ? ".TXT" : ".txt");
                std::size_t size = random() % 4 == 0 ? random() % 100000 : random() % 300;
                std::string bytes(size, char('a' + random() % 26));
                if (!bytes.empty()) bytes[random() % size] = char(round);
                Write(at + name, bytes);
                entries += Entry(at + name);
                paths.push_back(at + name);
            }
            if (depth < 2) {
                int folders = 1 + int(random() % 3);
                for (int i = 0; i < folders; ++i) {
                    std::string name = "d" + std::to_string(i);
                    fs::create_directories(Root() / (at + name));
                    entries += DirEntry(name, make(at + name + "/", depth + 1));
                }
            }
            return entries;
        };
        std::string body = Body(make("", 0));

        // The changes.
        for (const std::string& path : paths) {
            fs::path file = Root() / path;
            switch (random() % 12) {
                case 0:
                    Write(path, "changed");
                    break;
                case 1:
                    fs::remove(file);
                    break;
                case 2:
                    Write(path + ".extra", "x");
                    break;
                case 3: {
                    std::string upper = file.filename().string();
                    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
                    fs::rename(file, file.parent_path() / upper);
                    break;
                }
                case 4:
                    AddIgnoredEntryA(&Context(), path.c_str());
                    Write(path, "ignored and changed");
                    break;
                case 5:
                    MakeUnopenable(file);
                    break;
                default:
                    break;
            }
        }
        if (round % 3 == 0) fs::remove_all(Root() / "d0", ec);
        if (round % 4 == 1) AddIgnoredEntryA(&Context(), "d1");

        // A file written over and over, never with the bytes its digest
        // was made of.
        Write("moving/moving.bin", std::string(70000, 'm'));
        std::string movingBody = body.substr(0, body.size() - 1) +
                                 DirEntry("moving", FileEntry("moving.bin", Sha256("still"))) + ")";
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int n = 0; !stop; ++n) {
                std::error_code error;
                fs::resize_file(Root() / "moving/moving.bin",
                                std::uintmax_t(1000 + (n * 7919) % 90000), error);
            }
        });
        ExpectSameOnAnyThreads(movingBody, "round " + std::to_string(round));
        stop = true;
        writer.join();
    }
}

}  // namespace
