// Depth-first walk of a list with an explicit stack, so that trees of any
// depth are handled without recursion. The visitor gets:
//   uint32_t Open(const SExpression& list, int depth)
//   uint32_t Element(const SExpression& list, bool first, int depth)  before each element
//   uint32_t Atom(const DExpression& atom, int depth)                 a non-list element
//   uint32_t Close(const SExpression& list, int depth)
// The first non-zero result ends the walk and is returned; VESK2_ERR_MEM_ALLOC
// when the stack cannot grow.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/result.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {

template <class Visitor>
std::uint32_t WalkTree(const SExpression& root, int depth, Visitor& visitor) {
    struct Frame {
        const SExpression* list;
        const ChildNode* next;
        int depth;
    };
    return vesk2::platform::CatchExhaustion([&]() -> std::uint32_t {
               std::vector<Frame> stack;
               stack.reserve(16);
               std::uint32_t code = visitor.Open(root, depth);
               if (code != 0) return code;
               stack.push_back({&root, root.FirstNode(), depth});
               while (!stack.empty()) {
                   Frame& frame = stack.back();
                   const ChildNode* node = frame.next;
                   if (!node) {
                       code = visitor.Close(*frame.list, frame.depth);
                       if (code != 0) return code;
                       stack.pop_back();
                       continue;
                   }
                   frame.next = node->next;
                   const SExpression* list = frame.list;
                   int inner = frame.depth + 1;
                   code = visitor.Element(*list, node == list->FirstNode(), inner);
                   if (code != 0) return code;
                   const DExpression* element = node->element;
                   if (element->IsList()) {
                       const auto* child = static_cast<const SExpression*>(element);
                       code = visitor.Open(*child, inner);
                       if (code != 0) return code;
                       stack.push_back({child, child->FirstNode(), inner});  // frame is stale now
                   } else {
                       code = visitor.Atom(*element, inner);
                       if (code != 0) return code;
                   }
               }
               return 0;
           })
        .Code();
}

}  // namespace vesk2::sexp
