// SPDX-License-Identifier: Apache-2.0
// Finding and binding the crypto module: the search order, the registry
// location under each selector, the guarded loader's statuses and reports,
// and calls that cannot be bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "crypto/binding.h"
#include "crypto/guarded_load.h"
#include "crypto/module_locator.h"
#include "crypto/tessl.h"
#include "platform/debug_output.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace vesk2test {
namespace {

using vesk2::crypto::GuardedLoad;
using vesk2::crypto::LoadReport;

// Drives the module search through a written registry hive, an override of the system folder and a
// switch for the executable's folder, then asks which module answers. The fixture resets the
// binding, which outlives a single test, so each test starts unbound. Real and fake modules are
// told apart by the length they return for the same input. The guarded loader's status and report
// are checked beside the binding itself.
const std::string kRealModule = TESSL_MODULE_PATH;
const std::string kFakeModule = FAKE_MODULE_PATH;
// The last part of the key is the selector, so a value stored under 1400 is not found with
// selector 100.
const char kKey100[] = "HKEY_LOCAL_MACHINE\\Software\\Kavrin\\ORN\\Delay Loading\\100";
const char kKey100Wow[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Kavrin\\ORN\\Delay Loading\\100";
const char kKey1400[] = "HKEY_LOCAL_MACHINE\\Software\\Kavrin\\ORN\\Delay Loading\\1400";
// Consulted for selector 0 and, as the table below shows, not for selector 100.
const char kLegacyKey[] = "HKEY_LOCAL_MACHINE\\Software\\Tamsel\\Kavrin\\Delay Loading";

// A .reg string literal.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Backslash and quote are escaped, so a\b is written as "a\\b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// hex(N): data of UTF-16LE strings, each ended by NUL, plus a final NUL for
// a multi-string.
std::string WideHex(int type, const std::vector<std::string>& texts, bool multi) {
    // For type 2 and the text "ab" the result is hex(2):61,00,62,00,00,00. Each byte becomes one
    // UTF-16 unit with a zero high byte, which is right for ASCII text only.
    std::string out = "hex(" + std::to_string(type) + "):";
    char byte[8];
    auto put = [&](unsigned v) {
        std::snprintf(byte, sizeof byte, "%02x,", v);
        out += byte;
    };
    for (const auto& t : texts) {
        for (unsigned char c : t) put(c), put(0);
        put(0), put(0);
    }
    // The strings "a" and "b" give 61,00,00,00,62,00,00,00 and this adds the closing 00,00.
    if (multi) put(0), put(0);
    // Drops the comma after the last byte. At least one string is needed, or this would cut the
    // colon.
    out.pop_back();
    return out;
}

// The data must already be in .reg syntax, as Quoted and WideHex return it.
std::string Value(const std::string& data) {
    return "\"tessl64.dll\"=" + data + "\r\n";
}
// A blank line closes the section, so several results can be joined into one hive.
std::string Key(const char* key, const std::string& values) {
    return std::string("[") + key + "]\r\n" + values + "\r\n";
}

// Replaces the whole hive, so keys from an earlier call are gone. The body is written unchecked,
// which lets a test store a malformed one.
void WriteMachineHive(const std::string& body) {
    const std::string path =
        vesk2::platform::RegistryHivePath(vesk2::platform::RegistryHive::LocalMachine);
    WriteFile(path, "Windows Registry Editor Version 5.00\r\n\r\n" + body);
    chmod(path.c_str(), 0644);
}

// Tests run with the binding forgotten before and after, the executable's
// folder not searched and an empty system folder, unless a test says
// otherwise.
class CryptoLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        vesk2::crypto::ResetCryptoBinding();
        vesk2::crypto::GetLoadingContext().searchExeFolder = false;
        // The folder is a member of the fixture: it exists before this call and is removed only
        // after TearDown has dropped the override.
        vesk2::crypto::SetSystemFolderOverride(empty_.path().c_str());
    }
    void TearDown() override {
        vesk2::crypto::ResetCryptoBinding();
        vesk2::crypto::GetLoadingContext().searchExeFolder = true;
        vesk2::crypto::SetSystemFolderOverride(nullptr);
        // The next test must not find this hive. The result is ignored because some tests write
        // none.
        unlink(
            vesk2::platform::RegistryHivePath(vesk2::platform::RegistryHive::LocalMachine).c_str());
    }
    // Which module answers: the real one, the fake one, or none (126/127).
    static std::string Bound() {
        std::uint32_t length = 0;
        std::uint32_t rc = tessl_GetBase64Length(3, &length, 0, nullptr);
        if (rc != 0) return "rc " + std::to_string(rc);
        // Three bytes encode to 4 characters; the fake adds 1000 to the input length and gives
        // 1003.
        return length == 4 ? "real" : length == 1003 ? "fake" : "?";
    }
    TempDir empty_;
};

TEST_F(CryptoLoader, ExecutableFolderComesFirstWithoutReadingTheRegistry) {
    vesk2::crypto::GetLoadingContext().searchExeFolder = true;
    // Works as a tripwire: the test counts debug messages and takes one as the sign that this hive
    // was read.
    WriteMachineHive("[this hive is malformed");
    int reads = 0;
    vesk2::platform::SetDebugOutputSink(
        [](std::u16string_view, void* n) { ++*static_cast<int*>(n); }, &reads);
    LoadReport report;
    EXPECT_EQ(GuardedLoad(100, &TESSLDelayLoadInit, &report), 0u);
    // The sink holds the address of a local counter, so it is removed before the test ends.
    vesk2::platform::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(report.status, 0u);
    EXPECT_STREQ(report.module, "");
    EXPECT_EQ(reads, 0) << "the registry was read";
    EXPECT_EQ(Bound(), "real");
}

struct RegistryCase {
    const char* what;
    std::string hive;
    std::uint32_t selector;
    std::uint32_t status;
};

TEST_F(CryptoLoader, RegistryLocationUnderEachSelector) {
    std::string backslashed = kRealModule;
    for (char& c : backslashed) {
        if (c == '/') c = '\\';
    }
    const std::string relative = kRealModule.substr(kRealModule.rfind('/') + 1);
    // Status 0 means the module was bound, 1 that it was not found. The rows cover the value
    // types, the first string of a multi-string, and the step on to the 32-bit view when the first
    // value is unusable.
    const RegistryCase cases[] = {
        {"REG_SZ", Key(kKey100, Value(Quoted(kRealModule))), 100, 0},
        {"REG_SZ under another selector", Key(kKey1400, Value(Quoted(kRealModule))), 100, 1},
        {"selector 1400", Key(kKey1400, Value(Quoted(kRealModule))), 1400, 0},
        {"legacy key, selector 100", Key(kLegacyKey, Value(Quoted(kRealModule))), 100, 1},
        {"legacy key, selector 0", Key(kLegacyKey, Value(Quoted(kRealModule))), 0, 0},
        {"REG_EXPAND_SZ", Key(kKey100, Value(WideHex(2, {kRealModule}, false))), 100, 0},
        {"REG_EXPAND_SZ is not expanded",
         Key(kKey100, Value(WideHex(2, {"%VESK2_BIN%/libtessl64.so"}, false))), 100, 1},
        {"REG_MULTI_SZ, first string",
         Key(kKey100, Value(WideHex(7, {kRealModule, "/nowhere/libtessl64.so"}, true))), 100, 0},
        {"REG_MULTI_SZ, only the first string",
         Key(kKey100, Value(WideHex(7, {"/nowhere/libtessl64.so", kRealModule}, true))), 100, 1},
        {"numeric value ignored", Key(kKey100, Value("dword:00000001")), 100, 1},
        {"numeric value, then the 32-bit view",
         Key(kKey100, Value("dword:00000001")) + Key(kKey100Wow, Value(Quoted(kRealModule))), 100,
         0},
        {"32-bit view only", Key(kKey100Wow, Value(Quoted(kRealModule))), 100, 0},
        {"binary value ignored", Key(kKey100, Value("hex:2f,61")), 100, 1},
        {"empty path", Key(kKey100, Value("\"\"")), 100, 1},
        {"backslashes read as separators", Key(kKey100, Value(Quoted(backslashed))), 100, 0},
        {"bare file name not searched for", Key(kKey100, Value(Quoted(relative))), 100, 1},
        {"value of another name", Key(kKey100, "\"tessl.dll\"=" + Quoted(kRealModule) + "\r\n"),
         100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a module bound by one row would still be there for the next, and its hive
        // would not be tested.
        vesk2::crypto::ResetCryptoBinding();
        WriteMachineHive(c.hive);
        LoadReport report;
        EXPECT_EQ(GuardedLoad(c.selector, &TESSLDelayLoadInit, &report), c.status);
        EXPECT_EQ(report.status, c.status);
        EXPECT_STREQ(report.module, c.status ? "tessl64.dll" : "");
        EXPECT_STREQ(report.entry, "");
        // The selector and entry are set for the duration of a load only: after rows with selector
        // 0 or 1400 the context is back at 100 with no current entry.
        EXPECT_EQ(vesk2::crypto::GetLoadingContext().selector.load(), 100u);
        EXPECT_EQ(vesk2::crypto::GetLoadingContext().currentEntry.load(), nullptr);
    }
}

TEST_F(CryptoLoader, SystemFolderIsSearchedLast) {
    // A numeric value is ignored, so the registry step yields nothing and the search has to go on
    // to the system folder.
    WriteMachineHive(Key(kKey100, Value("dword:00000001")));
    const std::string bin = kRealModule.substr(0, kRealModule.rfind('/'));
    vesk2::crypto::SetSystemFolderOverride(bin.c_str());
    EXPECT_EQ(GuardedLoad(100, &TESSLDelayLoadInit, nullptr), 0u);
    EXPECT_EQ(Bound(), "real");
}

TEST_F(CryptoLoader, ModuleWithoutTheEntryGivesStatus2AndStaysLoaded) {
    // The fake is placed under all three keys so that each selector in the loop leads to the same
    // module.
    WriteMachineHive(Key(kKey100, Value(Quoted(kFakeModule))) +
                     Key(kKey1400, Value(Quoted(kFakeModule))) +
                     Key(kLegacyKey, Value(Quoted(kFakeModule))));
    void* first = nullptr;
    for (std::uint32_t selector : {100u, 0u, 1400u}) {
        SCOPED_TRACE(selector);
        LoadReport report;
        EXPECT_EQ(GuardedLoad(selector, &TESSLDelayLoadInit, &report), 2u);
        EXPECT_EQ(report.status, 2u);
        EXPECT_STREQ(report.module, "tessl64.dll");
        EXPECT_STREQ(report.entry, "TESSLDelayLoadInit");
        // A missing entry does not unload the module: the handle seen in the first round must stay
        // the same in the later ones.
        if (!first) first = vesk2::crypto::BoundCryptoModule();
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(vesk2::crypto::BoundCryptoModule(), first);
    }
    // Entries the module has are bound; the others fail with 127.
    EXPECT_EQ(Bound(), "fake");
    // The variable's own address is a non-null mark that a call writing to the handle would
    // replace.
    void* hash = &hash;
    EXPECT_EQ(tessl_HashAlloc(&hash, TESSL_HASH_SHA256, 0), TESSL_BIND_ENTRY_MISSING);
    EXPECT_EQ(hash, &hash) << "a call that cannot be bound changes nothing";
}

// A failed search is not remembered: the same calls that give 126 here succeed once the hive names
// the module.
TEST_F(CryptoLoader, CallsWithoutAModuleFailAndRetry) {
    void* hash = &hash;
    EXPECT_EQ(tessl_HashAlloc(&hash, TESSL_HASH_SHA256, 0), TESSL_BIND_MODULE_MISSING);
    EXPECT_EQ(hash, &hash);
    EXPECT_EQ(Bound(), "rc 126");
    LoadReport report;
    EXPECT_EQ(GuardedLoad(100, &TESSLDelayLoadInit, &report), 1u);
    EXPECT_STREQ(report.module, "tessl64.dll");
    EXPECT_STREQ(report.entry, "");
    // The module appears later: the next call binds it.
    WriteMachineHive(Key(kKey100, Value(Quoted(kRealModule))));
    EXPECT_EQ(Bound(), "real");
    EXPECT_EQ(tessl_HashAlloc(&hash, TESSL_HASH_SHA256, 0), 0u);
    EXPECT_EQ(tessl_HashFree(hash, 0), 0u);
}

TEST_F(CryptoLoader, RegistryLookupOutOfMemoryFindsNothing) {
    WriteMachineHive(Key(kKey100, Value(Quoted(kRealModule))));
    vesk2::platform::MemFailAfter(0);
    // The result is stored so that allocation works again before anything is checked. The second
    // call then shows that the failure did not stick.
    const std::string failed = Bound();
    vesk2::platform::MemFailNever();
    EXPECT_EQ(failed, "rc 126");
    EXPECT_EQ(Bound(), "real");
}

TEST_F(CryptoLoader, NoEntryIsRefusedAsInvalid) {
    LoadReport report;
    // No module can be found in this setup, which alone would give status 1; getting 3 shows that
    // the entry is checked first.
    EXPECT_EQ(GuardedLoad(100, nullptr, &report), 3u);
    EXPECT_EQ(report.status, 3u);
    EXPECT_STREQ(report.module, "tessl64.dll");
    EXPECT_STREQ(report.entry, "");
    EXPECT_EQ(GuardedLoad(100, nullptr, nullptr), 3u);
}

TEST_F(CryptoLoader, ConcurrentFirstCallsBindOneModule) {
    WriteMachineHive(Key(kKey100, Value(Quoted(kRealModule))));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Each thread may be the one that triggers the binding. Success needs both a zero result
        // and the SHA-1 length of 20, and failures are counted atomically.
        threads.emplace_back([&failures] {
            std::uint32_t info[8] = {32};
            if (tessl_HashInfo(TESSL_HASH_SHA1, info) != 0 || info[6] != 20) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_NE(vesk2::crypto::BoundCryptoModule(), nullptr);
}

TEST(CryptoModuleName, DllNamesMapToSharedObjects) {
    char out[32];
    // The stem gets "lib" in front and ".so" in place of ".dll"; other names pass unchanged.
    ASSERT_TRUE(vesk2::crypto::ModuleFileName("tessl64.dll", out, sizeof out));
    EXPECT_STREQ(out, "libtessl64.so");
    ASSERT_TRUE(vesk2::crypto::ModuleFileName("other.so", out, sizeof out));
    EXPECT_STREQ(out, "other.so");
    // The mapped name takes 29 characters and a terminator, more than the 16 offered, so it is
    // refused instead of cut short.
    EXPECT_FALSE(vesk2::crypto::ModuleFileName("a-very-long-module-name.dll", out, 16));
    // The bytes 0xff and 0xfe can't occur in UTF-8, so no module is located for this name.
    EXPECT_EQ(vesk2::crypto::LocateModule("\xff\xfe.dll"), nullptr);
}

}  // namespace
}  // namespace vesk2test
