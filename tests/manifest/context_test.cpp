// SPDX-License-Identifier: Apache-2.0
// The manifest context exports that need no verification: creation and its
// failures, options, ignored entries, and the empty outcomes of a new context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/file_item.h"
#include "manifest/manifest_context.h"
#include "platform/memory.h"
#include "vesk2.h"

namespace {

// Keeps list order, so a test can check order as well as content. A null list gives an empty
// vector, and an item without a name gives an empty string instead of constructing a string from
// null.
std::vector<std::u16string> Names(const FileItem* list) {
    std::vector<std::u16string> out;
    for (; list; list = list->next) out.emplace_back(list->name ? list->name : u"");
    return out;
}

TEST(ManifestContext, CreationChecksItsArguments) {
    Vesk2ManifestContext* ctx = nullptr;
    // Each call has exactly one bad argument while ctx is still null, so each failure can come
    // from that argument alone.
    EXPECT_EQ(CreateManifestContext(&ctx, nullptr, u"m", ""), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(CreateManifestContext(&ctx, u"f", nullptr, ""), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(CreateManifestContext(&ctx, u"f", u"m", nullptr), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(CreateManifestContextA(&ctx, "f", "m", nullptr), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(CreateManifestContext(nullptr, u"f", u"m", ""), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(ctx, nullptr);

    ASSERT_EQ(CreateManifestContext(&ctx, u"f", u"m", "(install (folder x))"), 0u);
    Vesk2ManifestContext* held = ctx;
    // All the other arguments are valid here, so the refusal comes from ctx already holding a
    // context. That pointer must survive, or the first context could no longer be deleted.
    EXPECT_EQ(CreateManifestContext(&ctx, u"g", u"n", ""),
              VESK2_ERR_INVALID_PARAM);  // out must be empty
    EXPECT_EQ(ctx, held);
    // The text given at creation is the inside of the tag: "(install (folder x))" comes back
    // wrapped as "(tag (install (folder x)))". The returned buffer belongs to the caller, who
    // releases it with MemFree.
    char* tag = ctx->requestedTag->GetTagText(nullptr);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag, "(tag (install (folder x)))");
    vesk2::platform::MemFree(tag);
    DeleteManifestContext(ctx);
    DeleteManifestContext(nullptr);
}

TEST(ManifestContext, UnclosedTagFailsAndLeavesNoContext) {
    Vesk2ManifestContext* ctx = nullptr;
    // Two lists are opened and one is closed, so the wrapping tag cannot be completed.
    EXPECT_EQ(CreateManifestContext(&ctx, u"f", u"m", "(install (folder x)"),
              VESK2_ERR_INVALID_S_EXPRESSION);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(CreateManifestContextA(&ctx, "f", "m", "(install"), VESK2_ERR_INVALID_S_EXPRESSION);
    EXPECT_EQ(ctx, nullptr);
}

TEST(ManifestContext, EmptyTagTextIsTheBareTagList) {
    Vesk2ManifestContext* ctx = nullptr;
    ASSERT_EQ(CreateManifestContextA(&ctx, "f", "m", ""), 0u);
    char* tag = ctx->requestedTag->GetTagText(nullptr);
    EXPECT_STREQ(tag, "(tag)");
    vesk2::platform::MemFree(tag);
    DeleteManifestContext(ctx);
}

TEST(ManifestContext, NewContextHasNoOutcomes) {
    Vesk2ManifestContext* ctx = nullptr;
    ASSERT_EQ(CreateManifestContextA(&ctx, "f", "m", ""), 0u);
    EXPECT_EQ(GetTimeOfSigning(ctx), 0);
    EXPECT_EQ(GetValidEntries(ctx), nullptr);
    EXPECT_EQ(GetInvalidEntries(ctx), nullptr);
    EXPECT_EQ(GetMissingEntries(ctx), nullptr);
    EXPECT_EQ(GetExtraEntries(ctx), nullptr);
    FailOnExtraEntries(ctx);
    AllowOnlySignedFolders(ctx);
    EXPECT_EQ(ctx->failOnExtraEntries, 1);
    EXPECT_EQ(ctx->allowOnlySignedFolders, 1);
    SetExtraAclDirectoryA(ctx, "extra/acl");
    EXPECT_EQ(std::u16string(ctx->extraAclFolder.get()), u"extra/acl");
    SetExtraAclDirectory(ctx, nullptr);
    EXPECT_EQ(ctx->extraAclFolder, nullptr);
    DeleteManifestContext(ctx);
}

TEST(ManifestContext, IgnoredEntriesAreCopiedInReverseOrder) {
    Vesk2ManifestContext* ctx = nullptr;
    ASSERT_EQ(CreateManifestContextA(&ctx, "f", "m", ""), 0u);
    vesk2::api::FileItemList callers;
    ASSERT_TRUE(callers.Append(u"a", nullptr, 0));
    ASSERT_TRUE(callers.Append(nullptr, "b", 0));
    ASSERT_TRUE(callers.Append(u"sub/c", nullptr, 0));
    FileItem* bare = vesk2::api::CreateFileItem(u"x", nullptr, 0);  // an item with no name
    // Both names are freed and then nulled, since a pointer left behind would dangle for whatever
    // next reads or releases the item.
    vesk2::platform::MemFree(bare->name);
    vesk2::platform::MemFree(bare->nameUtf8);
    bare->name = nullptr;
    bare->nameUtf8 = nullptr;
    callers.Append(bare);
    // The callers' list runs a, b, sub/c, nameless. Each named item goes in front of the one
    // before, giving sub/c, b, a, and the nameless one is dropped.
    SetIgnoredEntries(ctx, callers.head());
    EXPECT_EQ(Names(ctx->ignored), (std::vector<std::u16string>{u"sub/c", u"b", u"a"}));
    // This item was appended with a narrow name only, yet its copy has both spellings.
    EXPECT_STREQ(ctx->ignored->next->nameUtf8, "b");

    // Starts at the third item, so only sub/c and the nameless one are passed. The earlier b and a
    // disappear, d and e then go in front, and the null entry adds nothing.
    SetIgnoredEntries(ctx, callers.head()->next->next);  // replaces
    AddIgnoredEntry(ctx, u"d");
    AddIgnoredEntryA(ctx, "e");
    AddIgnoredEntry(ctx, nullptr);
    EXPECT_EQ(Names(ctx->ignored), (std::vector<std::u16string>{u"e", u"d", u"sub/c"}));
    EXPECT_EQ(callers.head()->next->next->next, bare);  // the caller's list is untouched
    DeleteManifestContext(ctx);
}

}  // namespace
