// Initialization: the library context, the telemetry record and the binding
// of the crypto module.
#include <gtest/gtest.h>

#include "base/telemetry.h"
#include "crypto/binding.h"
#include "crypto/module_locator.h"
#include "platform/memory.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

class Init : public ::testing::Test {
  protected:
    void SetUp() override {
        KvVesk2::ResetCryptoBinding();
        ASSERT_TRUE(KvVesk2::TelemetryAppend("\"earlier\":{}"));
    }
    void TearDown() override {
        vesk2::MemFailNever();
        KvVesk2::ResetCryptoBinding();
        KvVesk2::GetLoadingContext().searchExeFolder = true;
        KvVesk2::SetSystemFolderOverride(nullptr);
        KvVesk2::TelemetryClear();
    }
};

TEST_F(Init, MakesTheContextClearsTheRecordAndBindsTheModule) {
    Vesk2Context* context = nullptr;
    EXPECT_EQ(Vesk2Init(&context, 0x1122334455667788ull), 0u);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->cryptoHandle, 0x1122334455667788ull);
    EXPECT_NE(KvVesk2::BoundCryptoModule(), nullptr);
    EXPECT_STREQ(Vesk2GetTelemetry(), "{}");
    ASSERT_TRUE(KvVesk2::TelemetryAppend("\"x\":{}"));
    EXPECT_EQ(Vesk2FreeContext(context), 0u);
    EXPECT_STREQ(KvVesk2::TelemetryRecord(), "");
}

TEST_F(Init, WithoutAnOutPointerStillClearsAndBinds) {
    EXPECT_EQ(Vesk2Init(nullptr, 7), 0u);
    EXPECT_STREQ(KvVesk2::TelemetryRecord(), "");
    EXPECT_NE(KvVesk2::BoundCryptoModule(), nullptr);
}

TEST_F(Init, MissingModuleGives126AndStillAContext) {
    vesk2test::TempDir empty;
    KvVesk2::GetLoadingContext().searchExeFolder = false;
    KvVesk2::SetSystemFolderOverride(empty.path().string().c_str());
    Vesk2Context* context = nullptr;
    EXPECT_EQ(Vesk2Init(&context, 5), VESK2_ERR_MODULE_NOT_FOUND);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->cryptoHandle, 5u);
    EXPECT_STREQ(KvVesk2::TelemetryRecord(), "");
    EXPECT_EQ(KvVesk2::BoundCryptoModule(), nullptr);
    EXPECT_EQ(Vesk2FreeContext(context), 0u);
    EXPECT_EQ(Vesk2ErrorMessage(126), std::u16string(u"VESK_UNKNOWN_ERROR"));
}

TEST_F(Init, NoMemoryForTheContextDoesNothingElse) {
    Vesk2Context* context = nullptr;
    vesk2::MemFailAfter(0);
    const uint32_t rc = Vesk2Init(&context, 1);
    vesk2::MemFailNever();
    EXPECT_EQ(rc, VESK2_ERR_MEM_ALLOC);
    EXPECT_EQ(context, nullptr);
    EXPECT_STREQ(KvVesk2::TelemetryRecord(), "\"earlier\":{}");
    EXPECT_EQ(KvVesk2::BoundCryptoModule(), nullptr);
}

}  // namespace
