// SPDX-License-Identifier: Apache-2.0
// The outcome lists after a verification that ran out of memory: they hold
// either the earlier verification's whole outcome or nothing, never part of
// an outcome in which a changed file would be absent from the invalid list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "manifest_fixture.h"
#include "platform/memory.h"
#include "support/native_path.h"

using namespace manifesttest;

namespace {

using Lists = std::set<std::string>;

Lists Names(const Vesk2ManifestContext& context) {
    Lists names;
    const std::pair<const char*, const FileItem*> lists[] = {{"valid:", context.valid},
                                                             {"invalid:", context.invalid},
                                                             {"missing:", context.missing},
                                                             {"extra:", context.extra}};
    for (const auto& [label, head] : lists) {
        for (const FileItem* item = head; item; item = item->next) {
            names.insert(label + std::string(item->nameUtf8 ? item->nameUtf8 : ""));
        }
    }
    return names;
}

class OutcomeLists : public ManifestTest {};

TEST_F(OutcomeLists, FailedVerificationLeavesNoPartialOutcome) {
    Write(Sign(Plan()));
    WriteFile("b/c/deep.txt", "changed");
    Context();
    vesk2::platform::MemResetCount();
    ASSERT_EQ(VerifyManifest(context_, 0, 0), VESK2_ERR_HASH_MISMATCH);
    const std::uint64_t needed = vesk2::platform::MemAllocationCount();
    const Lists whole = Names(*context_);
    ASSERT_TRUE(whole.count("invalid:" + FolderText() + vesk2test::NativePath("/b/c/deep.txt")));

    for (std::uint64_t n = 0; n < needed; ++n) {
        vesk2::platform::MemFailAfter(static_cast<std::int64_t>(n));
        std::uint32_t r = VerifyManifest(context_, 0, 0);
        vesk2::platform::MemFailNever();
        const Lists now = Names(*context_);
        EXPECT_TRUE(now == whole || (r != 0 && now.empty()))
            << "after " << n << " allocations, code " << r << ", " << now.size() << " items";
        // Put the whole outcome back for the next round.
        if (now != whole) {
            ASSERT_EQ(VerifyManifest(context_, 0, 0), VESK2_ERR_HASH_MISMATCH);
        }
    }
}

}  // namespace
