// SPDX-License-Identifier: Apache-2.0
#include "spki_test_util.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace spkitest {

// A("abc", "num") gives "[num]3:abc" and A("") gives "0:". The length is that of the view, so
// bytes after a zero count only if the caller passes a string with an explicit size.
std::string A(std::string_view bytes, std::string_view hint) {
    std::string out;
    if (!hint.empty()) out += "[" + std::string(hint) + "]";
    return out + std::to_string(bytes.size()) + ":" + std::string(bytes);
}

std::string L(std::initializer_list<std::string> parts) {
    std::string out = "(";
    for (const std::string& part : parts) out += part;
    return out + ")";
}

std::string HashText(std::string_view algorithm, std::string_view value) {
    return L({A("hash"), A(algorithm), A(value)});
}

std::string Bytes(std::size_t n, char seed) {
    std::string out(n, '\0');
    // Each byte is 7 more than the one before, cut to 8 bits: seed 'a' gives "aho" for n = 3. The
    // pattern repeats after 256 bytes.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(seed + 7 * i);
    return out;
}

std::string Canonical(const vesk2::sexp::SExpression& list) {
    std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(list.ToCanonical(&bytes, &length), vesk2::platform::kOk);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    vesk2::platform::MemFree(bytes);
    return out;
}

std::string FileEncoding(const vesk2::sexp::DExpression& expression) {
    vesk2test::TempDir dir;
    std::u16string path = vesk2::platform::ToUtf16((dir / "encoding").string());
    {
        vesk2::platform::File file;
        EXPECT_TRUE(file.OpenWrite(path.c_str()));
        EXPECT_EQ(expression.WriteToFile(file), vesk2::platform::kOk);
        EXPECT_TRUE(file.Close());
    }
    return vesk2test::ReadFile(dir / "encoding");
}

}  // namespace spkitest
