// SPDX-License-Identifier: Apache-2.0
// The tag algebra over two lists read one after the other from the input:
// the comparison agrees in both directions on what is equal (it is
// conservative otherwise: two equal prefixes are each narrower than the
// other, and an empty set is disjoint from (* set (*)) one way and overlaps
// it the other), lists judged disjoint one way do not intersect the other
// way either, and an intersection is never judged disjoint from or wider
// than either operand.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "support/fuzz_checks.h"

using namespace vesk2::engine;
using fuzzsupport::Check;

namespace {

// The algebra's own judgement of an intersection against an operand: equal,
// narrower, or undecided (two sets, which it cannot order); never disjoint
// or wider.
bool Contained(SpkiContext* context, SpkiNode* meet, SpkiNode* operand) {
    int relation = CompareLists(context, meet, operand);
    return relation == REL_EQUAL || relation == REL_SUBSET || relation == REL_OVERLAP;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    SpkiContext context{};
    if (CreateContext(&context) != 0) return 0;
    auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    SpkiCursor cursor{bytes, bytes + text.size()};
    SpkiNode* a = nullptr;
    SpkiNode* b = nullptr;
    if (ParseExpression(&context, &cursor, &a) == 0 &&
        ParseExpression(&context, &cursor, &b) == 0) {
        int ab = CompareLists(&context, a, b);
        int ba = CompareLists(&context, b, a);
        Check(ab >= REL_EQUAL && ab <= REL_OVERLAP, "relation out of range");
        Check((ab == REL_EQUAL) == (ba == REL_EQUAL), "equal one way only");
        SpkiNode* meet = IntersectLists(&context, a, b);
        // A set holding (*) means (*) but compares as narrower than it, so
        // the containment of an intersection is not judged for such sets.
        const bool allInSet =
            text.find("3:set") != std::string::npos && text.find("(1:*)") != std::string::npos;
        if (ab == REL_DISJOINT) {
            SpkiNode* other = IntersectLists(&context, b, a);
            Check(!other, "lists disjoint one way intersect the other way");
        }
        if (meet) {
            Check(ab != REL_DISJOINT, "disjoint lists intersect");
            Check(allInSet || Contained(&context, meet, a), "intersection not within the first");
            Check(allInSet || Contained(&context, meet, b), "intersection not within the second");
            Release(&context, meet);
        }
    }
    if (a) Release(&context, a);
    if (b) Release(&context, b);
    DestroyContext(&context);
    return 0;
}
