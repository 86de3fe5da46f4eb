// SPDX-License-Identifier: Apache-2.0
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
        vesk2::crypto::ResetCryptoBinding();
        ASSERT_TRUE(vesk2::base::TelemetryAppend("\"earlier\":{}"));
    }
    void TearDown() override {
        vesk2::platform::MemFailNever();
        vesk2::crypto::ResetCryptoBinding();
        vesk2::crypto::GetLoadingContext().searchExeFolder = true;
        vesk2::crypto::SetSystemFolderOverride(nullptr);
        vesk2::base::TelemetryClear();
    }
};

TEST_F(Init, MakesTheContextClearsTheRecordAndBindsTheModule) {
    Vesk2Context* context = nullptr;
    EXPECT_EQ(Vesk2Init(&context, 0x1122334455667788ull), 0u);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->cryptoHandle, 0x1122334455667788ull);
    EXPECT_NE(vesk2::crypto::BoundCryptoModule(), nullptr);
    EXPECT_STREQ(Vesk2GetTelemetry(), "{}");
    ASSERT_TRUE(vesk2::base::TelemetryAppend("\"x\":{}"));
    EXPECT_EQ(Vesk2FreeContext(context), 0u);
    EXPECT_STREQ(vesk2::base::TelemetryRecord(), "");
}

TEST_F(Init, WithoutAnOutPointerStillClearsAndBinds) {
    EXPECT_EQ(Vesk2Init(nullptr, 7), 0u);
    EXPECT_STREQ(vesk2::base::TelemetryRecord(), "");
    EXPECT_NE(vesk2::crypto::BoundCryptoModule(), nullptr);
}

TEST_F(Init, MissingModuleGives126AndStillAContext) {
    vesk2test::TempDir empty;
    vesk2::crypto::GetLoadingContext().searchExeFolder = false;
    vesk2::crypto::SetSystemFolderOverride(empty.path().string().c_str());
    Vesk2Context* context = nullptr;
    EXPECT_EQ(Vesk2Init(&context, 5), VESK2_ERR_MODULE_NOT_FOUND);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->cryptoHandle, 5u);
    EXPECT_STREQ(vesk2::base::TelemetryRecord(), "");
    EXPECT_EQ(vesk2::crypto::BoundCryptoModule(), nullptr);
    EXPECT_EQ(Vesk2FreeContext(context), 0u);
    EXPECT_EQ(Vesk2ErrorMessage(126), std::u16string(u"VESK_UNKNOWN_ERROR"));
}

TEST_F(Init, NoMemoryForTheContextDoesNothingElse) {
    Vesk2Context* context = nullptr;
    vesk2::platform::MemFailAfter(0);
    const uint32_t rc = Vesk2Init(&context, 1);
    vesk2::platform::MemFailNever();
    EXPECT_EQ(rc, VESK2_ERR_MEM_ALLOC);
    EXPECT_EQ(context, nullptr);
    EXPECT_STREQ(vesk2::base::TelemetryRecord(), "\"earlier\":{}");
    EXPECT_EQ(vesk2::crypto::BoundCryptoModule(), nullptr);
}

}  // namespace
