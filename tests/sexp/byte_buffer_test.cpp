// SPDX-License-Identifier: Apache-2.0
#include "sexp/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "vesk2.h"

namespace {

using vesk2::sexp::ByteBuffer;

// Returns the buffer so that a call can be chained onto it. The length comes from strlen, so test
// data cannot contain a NUL.
ByteBuffer* Filled(ByteBuffer& buffer, const char* text) {
    buffer.AttachCopy(text, static_cast<std::int32_t>(std::strlen(text)));
    return &buffer;
}

TEST(ByteSource, AttachTakesOwnershipOnce) {
    ByteBuffer buffer;
    auto* bytes = static_cast<std::uint8_t*>(vesk2::platform::MemAlloc(3));
    std::memcpy(bytes, "abc", 3);
    EXPECT_EQ(buffer.Attach(bytes, 3), vesk2::platform::kOk);
    EXPECT_EQ(buffer.Size(), 3);
    std::uint8_t other[1] = {'x'};
    EXPECT_EQ(buffer.Attach(other, 1), VESK2_ERR_INVALID_DATA);
    EXPECT_EQ(buffer.AttachCopy("x", 1), VESK2_ERR_INVALID_DATA);
    EXPECT_EQ(buffer.Data(), bytes);
}

// A span taken over from a buffer, and a span of that span: each reads
// its own bytes from position 0, the source is left empty, and the block
// is freed once, by the last holder (the sanitizer run checks that).
TEST(ByteSource, TakeSpanHandsOverPartOfTheBlock) {
    ByteBuffer file, body, inner;
    Filled(file, "(head(body)x)");
    EXPECT_EQ(body.TakeSpan(file, 20, 1), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(body.TakeSpan(file, 5, 9), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(body.TakeSpan(file, -1, 2), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(body.TakeSpan(body, 0, 0), VESK2_ERR_INVALID_PARAM);
    ASSERT_EQ(body.TakeSpan(file, 5, 6), vesk2::platform::kOk);
    EXPECT_FALSE(file.HasData());
    EXPECT_EQ(body.TakeSpan(file, 0, 0), VESK2_ERR_INVALID_DATA);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.Data()), std::size_t(body.Size())),
              "(body)");
    EXPECT_EQ(body.Match("(body)", 6, ByteBuffer::kMoveAlways), vesk2::platform::kOk);
    EXPECT_EQ(body.GetByte(false), -1);

    ASSERT_EQ(inner.TakeSpan(body, 1, 4), vesk2::platform::kOk);
    EXPECT_EQ(inner.Match("body", 4, ByteBuffer::kMoveNever), vesk2::platform::kOk);
    EXPECT_FALSE(body.HasData());
}

TEST(ByteSource, WithoutDataEveryAccessFails) {
    ByteBuffer buffer;
    char byte;
    EXPECT_EQ(buffer.Match("a", 1, ByteBuffer::kMoveAlways), VESK2_ERR_INVALID_PARAM);
    EXPECT_EQ(buffer.Seek(0, ByteBuffer::kFromStart), -1);
    EXPECT_EQ(buffer.GetByte(false), -1);
    EXPECT_EQ(buffer.Read(&byte, 1, true), -1);
}

TEST(ByteSource, MatchModesMoveThePositionAsSpecified) {
    struct Case {
        const char* data;
        int start;
        const char* literal;
        std::uint32_t length;
        int mode;
        std::uint32_t result;
        int position;
    } cases[] = {
        {"abcdef", 0, "abc", 3, 0, 0, 3},
        {"abcdef", 0, "abx", 3, 0, VESK2_ERR_INVALID_DATA, 3},
        {"abcdef", 4, "efgh", 4, 0, VESK2_ERR_FILE_OPEN, 6},  // runs past the end: to the end
        {"abcdef", 0, "abc", 3, 1, 0, 0},
        {"abcdef", 4, "efgh", 4, 1, VESK2_ERR_FILE_OPEN, 4},
        {"abcdef", 0, "abc", 3, 2, 0, 0},
        {"abcdef", 0, "abx", 3, 2, VESK2_ERR_INVALID_DATA, 3},
        {"abcdef", 4, "efgh", 4, 2, VESK2_ERR_FILE_OPEN, 6},
        {"abcdef", 0, "abc", 3, 3, 0, 3},
        {"abcdef", 0, "abx", 3, 3, VESK2_ERR_INVALID_DATA, 0},
        {"abcdef", 4, "efgh", 4, 3, VESK2_ERR_FILE_OPEN, 4},
        {"abcdef", 1, "bcd", ByteBuffer::kTerminated, 0, 0, 4},
        {"abcdef", 6, "", 0, 0, 0, 6},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer;
        Filled(buffer, c.data)->Seek(c.start, ByteBuffer::kFromStart);
        EXPECT_EQ(
            buffer.Match(c.literal, c.length, static_cast<ByteBuffer::MatchMode>(c.mode)).Code(),
            c.result)
            << c.literal << " mode " << c.mode;
        EXPECT_EQ(buffer.Position(), c.position) << c.literal << " mode " << c.mode;
    }
    ByteBuffer buffer;
    EXPECT_EQ(Filled(buffer, "abc")->Match(nullptr, 1, ByteBuffer::kMoveAlways),
              VESK2_ERR_INVALID_PARAM);
}

TEST(ByteSource, SeekOriginsAndBounds) {
    struct Case {
        int start, offset, origin, result, position;
    } cases[] = {
        {2, 1, 0, 0, 3},  {2, -2, 0, 0, 0},  {2, -3, 0, -1, 2}, {2, 5, 0, -1, 2}, {2, 4, 1, 0, 4},
        {2, 5, 1, 0, 5},  {2, 6, 1, -1, 2},  {2, -1, 1, -1, 2}, {2, 0, 2, 0, 5},  {2, 5, 2, 0, 0},
        {2, 6, 2, -1, 2}, {2, -1, 2, -1, 2}, {2, 0, 7, -1, 2},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer;
        Filled(buffer, "hello")->Seek(c.start, ByteBuffer::kFromStart);
        EXPECT_EQ(buffer.Seek(c.offset, static_cast<ByteBuffer::SeekOrigin>(c.origin)), c.result)
            << c.offset << "/" << c.origin;
        EXPECT_EQ(buffer.Position(), c.position) << c.offset << "/" << c.origin;
    }
}

TEST(ByteSource, GetByteAndReadStopAtTheEnd) {
    ByteBuffer buffer;
    Filled(buffer, "ab\xff");
    EXPECT_EQ(buffer.GetByte(false), 'a');
    EXPECT_EQ(buffer.GetByte(true), 'a');
    EXPECT_EQ(buffer.Position(), 1);
    char out[8] = {};
    EXPECT_EQ(buffer.Read(out, 1, false), 1);
    EXPECT_EQ(buffer.Position(), 1);
    EXPECT_EQ(buffer.Read(out, 8, true), 2);
    EXPECT_EQ(std::string(out, 2), "b\xff");
    EXPECT_EQ(buffer.Position(), 3);
    EXPECT_EQ(buffer.GetByte(true), -1);
    EXPECT_EQ(buffer.Read(out, 0, true), -1);
    buffer.Seek(2, ByteBuffer::kFromStart);
    EXPECT_EQ(buffer.GetByte(true), 0xFF);
    EXPECT_EQ(buffer.Seek(0, ByteBuffer::kFromEnd), 0);
    EXPECT_EQ(buffer.GetByte(false), -1);
    buffer.Seek(0, ByteBuffer::kFromStart);
    EXPECT_EQ(buffer.Read(nullptr, 1, true), -1);
}

TEST(ByteSource, LoadLimitedCodes) {
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "ten", "0123456789");
    vesk2test::WriteFile(dir / "empty", "");
    std::filesystem::create_directory(dir / "folder");
    auto path = [&](const char* name) { return vesk2::platform::ToUtf16((dir / name).string()); };
    using vesk2::platform::Result;
    struct Case {
        const char* name;
        std::int32_t maximum;
        Result code;
        std::int32_t size;
    } cases[] = {
        {"ten", 10, vesk2::platform::kOk, 10}, {"ten", 9, Result::TooLarge(), 0},
        {"ten", -1, Result::TooLarge(), 0},    {"missing", 10, VESK2_ERR_INVALID_DATA, 0},
        {"empty", 0, vesk2::platform::kOk, 0}, {"folder", 1 << 20, VESK2_ERR_FILE_OPEN, 0},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer;
        EXPECT_EQ(buffer.LoadLimited(path(c.name).c_str(), c.maximum), c.code) << c.name;
        EXPECT_EQ(buffer.Size(), c.size) << c.name;
        EXPECT_EQ(buffer.Position(), 0) << c.name;
        EXPECT_EQ(buffer.HasData(), c.code.ok()) << c.name;
    }
    ByteBuffer buffer;
    ASSERT_EQ(buffer.Load(path("ten").c_str()), vesk2::platform::kOk);
    EXPECT_EQ(std::memcmp(buffer.Data(), "0123456789", 10), 0);
    EXPECT_EQ(buffer.Load(path("ten").c_str()), VESK2_ERR_INVALID_DATA);
    // Backslashes separate as well on Windows; on Linux they belong to names.
    std::u16string windows = path("ten");
    for (auto& c : windows) c = c == u'/' ? u'\\' : c;
    ByteBuffer other;
#if defined(_WIN32)
    EXPECT_EQ(other.Load(windows.c_str()), vesk2::platform::kOk);
#else
    EXPECT_NE(other.Load(windows.c_str()), vesk2::platform::kOk);
#endif
}

// A file over the limit and a lack of memory are told apart by the result,
// and the buffer is handed out only on success.
TEST(ByteSource, CreateFromFileReportsItsCode) {
    using vesk2::platform::Result;
    vesk2test::TempDir dir;
    vesk2test::WriteFile(dir / "f", "(3:abc)");
    std::u16string path = vesk2::platform::ToUtf16((dir / "f").string());
    std::unique_ptr<ByteBuffer> buffer;
    ASSERT_EQ(ByteBuffer::CreateFromFile(path.c_str(), &buffer), vesk2::platform::kOk);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Size(), 7);
    EXPECT_EQ(ByteBuffer::CreateFromFile(path.c_str(), 6, &buffer), Result::TooLarge());
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(Result::TooLarge().IsMemory());
    std::u16string missing = path + u"x";
    EXPECT_EQ(ByteBuffer::CreateFromFile(missing.c_str(), &buffer), VESK2_ERR_INVALID_DATA);
    for (std::int64_t n : {0, 1, 2}) {
        vesk2::platform::MemFailAfter(n);
        const Result result = ByteBuffer::CreateFromFile(path.c_str(), &buffer);
        const bool injected = vesk2::platform::MemFailureInjected();
        vesk2::platform::MemFailNever();
        if (!injected) break;
        EXPECT_EQ(result, Result::Memory()) << n;
        EXPECT_EQ(buffer, nullptr) << n;
    }
}

}  // namespace
