// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sexp/time_stamp.h"
#include "sexp_test_util.h"

namespace {

using namespace sexptest;

// Runs `operation` as an entry runs it (a std::bad_alloc is the memory
// result) with the nth allocation failing, for every n until it succeeds:
// each failing run must report 3 (and leak nothing, which the sanitizer
// build checks).
void Sweep(
    const char* name, const std::function<vesk2::platform::Result()>& operation,
    const std::function<void()>& prepare = [] {}) {
    for (std::int64_t n = 0; n < 10000; ++n) {
        prepare();
        vesk2::platform::MemFailAfter(n);
        vesk2::platform::Result code = vesk2::platform::CatchExhaustion(operation);
        bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (!injected) {
            EXPECT_EQ(code, vesk2::platform::kOk) << name;
            return;
        }
        EXPECT_EQ(code, VESK2_ERR_MEM_ALLOC) << name << " with allocation " << n << " failing";
    }
    ADD_FAILURE() << name << " never succeeded";
}

TEST(OutOfMemory, EveryAllocatingOperationReportsIt) {
    Ref<SExpression> tree;
    ASSERT_EQ(ReadStream("(3:tag(1:a[bin]1:b)(1:c(1:d)))", &tree), vesk2::platform::kOk);
    const std::string counted = "(3:tag (1:a 1:b) (1:c (1:d)))";

    Sweep("ParseCanonical", [&] {
        Ref<SExpression> list;
        std::int32_t position = 0;
        return vesk2::sexp::ParseCanonical(list.Out(), counted.data(),
                                           static_cast<std::int32_t>(counted.size()), &position,
                                           nullptr);
    });
    Sweep("ParsePlain", [&] {
        Ref<SExpression> list;
        return vesk2::sexp::ParsePlain(list.Out(), "a (b c) (d (e))", "tag", nullptr);
    });
    Sweep("ToCanonical", [&] {
        std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        vesk2::platform::Result code = tree->ToCanonical(&bytes, &length);
        vesk2::platform::MemFree(bytes);
        return code;
    });
    Sweep("TagText", [&] {
        char* text = nullptr;
        const vesk2::platform::Result code = tree->TagText("tag", &text);
        const bool made = text != nullptr;
        vesk2::platform::MemFree(text);
        return code.ok() && !made ? vesk2::platform::Result::Library(VESK2_ERR_INVALID_DATA) : code;
    });
    Ref<vesk2::sexp::TimeStamp> stamp;
    Ref<SExpression> made;
    Sweep(
        "CreateNamedWith",
        [&] {
            made.Reset();
            return SExpression::CreateNamedWith(made.Out(), "time", stamp.Detach(), nullptr);
        },
        [&] { stamp.Reset(new vesk2::sexp::TimeStamp(nullptr)); });
    Sweep(
        "SetTime", [&] { return stamp->SetTime(86400); },
        [&] { stamp.Reset(new vesk2::sexp::TimeStamp(nullptr)); });
    Ref<vesk2::sexp::ByteString> atom = Atom("wide");
    Sweep("ToWide", [&] {
        char16_t* wide = atom->ToWide();
        vesk2::platform::MemFree(wide);
        return wide ? vesk2::platform::kOk : vesk2::platform::Result::Memory();
    });
}

}  // namespace
