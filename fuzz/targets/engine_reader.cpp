// SPDX-License-Identifier: Apache-2.0
// The trust engine's reader over any bytes. A list it reads prints to the
// length it announces, and the printed text reads back and prints the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "support/fuzz_checks.h"

using namespace vesk2::engine;
using fuzzsupport::Check;

namespace {

// PrintExpression advances position as it writes into a buffer of exactly PrintedLength bytes, so
// ending anywhere but at the buffer's end means the two disagree.
std::string Print(const SpkiNode* head) {
    std::string text(PrintedLength(head), '\0');
    auto* position = reinterpret_cast<std::uint8_t*>(text.data());
    PrintExpression(head, &position);
    Check(position == reinterpret_cast<std::uint8_t*>(text.data()) + text.size(),
          "printed length differs from the text printed");
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    SpkiContext context{};
    if (CreateContext(&context) != 0) return 0;
    auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    SpkiCursor cursor{bytes, bytes + text.size()};
    SpkiNode* head = nullptr;
    if (ParseExpression(&context, &cursor, &head) == 0) {
        // Bytes may follow the expression read from the input, so the cursor only has to stay
        // within the text, whereas the printed text holds one expression and must be used up
        // entirely.
        Check(cursor.position <= cursor.end, "cursor past the end");
        std::string printed = Print(head);
        auto* again = reinterpret_cast<const std::uint8_t*>(printed.data());
        SpkiCursor second{again, again + printed.size()};
        SpkiNode* reread = nullptr;
        Check(ParseExpression(&context, &second, &reread) == 0, "printed text does not read back");
        Check(second.position == second.end, "printed text reads back short");
        Check(Print(reread) == printed, "printed text changes on reading");
        // Both lists are released through the context that parsed them, so this has to come before
        // DestroyContext.
        Release(&context, reread);
        Release(&context, head);
    } else {
        // This path releases nothing, which is right only if the failed read left head null.
        Check(head == nullptr, "a failed read left a node");
    }
    DestroyContext(&context);
    return 0;
}
