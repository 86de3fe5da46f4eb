// SPDX-License-Identifier: Apache-2.0
// Depth-first walk of a list with an explicit stack, so that trees of any
// depth are handled without recursion. The visitor gets:
//   Result Open(const SExpression& list, int depth)
//   Result Element(const SExpression& list, bool first, int depth)  before each element
//   Result Atom(const DExpression& atom, int depth)                 a non-list element
//   Result Close(const SExpression& list, int depth)
// The first failed result ends the walk and is returned; the memory result
// when the stack cannot grow.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/result.h"
#include "sexp/s_expression.h"

namespace vesk2::sexp {

template <class Visitor>
vesk2::platform::Result WalkTree(const SExpression& root, int depth, Visitor& visitor) {
    struct Frame {
        const SExpression* list;
        const ChildNode* next;
        int depth;
    };
    return vesk2::platform::CatchExhaustion([&]() -> vesk2::platform::Result {
        std::vector<Frame> stack;
        stack.reserve(16);
        vesk2::platform::Result code = visitor.Open(root, depth);
        if (!code.ok()) return code;
        stack.push_back({&root, root.FirstNode(), depth});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const ChildNode* node = frame.next;
            if (!node) {
                code = visitor.Close(*frame.list, frame.depth);
                if (!code.ok()) return code;
                stack.pop_back();
                continue;
            }
            frame.next = node->next;
            const SExpression* list = frame.list;
            int inner = frame.depth + 1;
            code = visitor.Element(*list, node == list->FirstNode(), inner);
            if (!code.ok()) return code;
            const DExpression* element = node->element;
            if (element->IsList()) {
                const auto* child = static_cast<const SExpression*>(element);
                code = visitor.Open(*child, inner);
                if (!code.ok()) return code;
                stack.push_back({child, child->FirstNode(), inner});  // frame is stale now
            } else {
                code = visitor.Atom(*element, inner);
                if (!code.ok()) return code;
            }
        }
        return vesk2::platform::kOk;
    });
}

}  // namespace vesk2::sexp
