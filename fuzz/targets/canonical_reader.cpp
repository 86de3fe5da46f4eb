// SPDX-License-Identifier: Apache-2.0
// The counted-text reader over any bytes. A list it reads must write out in
// the canonical encoding and read back as the same list; the position stays
// inside the text.
#include <cstddef>
#include <cstdint>

#include "sexp/readers.h"
#include "sexp/ref.h"
#include "support/fuzz_checks.h"

using namespace vesk2;
using namespace vesk2::sexp;
using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the input's size, so that reading past it is seen.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::int32_t position = 0;
    Ref<SExpression> list;
    vesk2::platform::Result code = ParseCanonical(
        list.Out(), text.data(), static_cast<std::int32_t>(size), &position, nullptr);
    if (!code.ok()) {
        Check(!list, "a failed read left a list");
        Check(position == 0, "a failed read moved the position");
        return 0;
    }
    Check(position > 0 && position <= static_cast<std::int32_t>(size), "position outside the text");
    std::string canonical = fuzzsupport::CanonicalOf(*list);
    std::int32_t again = 0;
    Ref<SExpression> reread;
    Check(ParseCanonical(reread.Out(), canonical.data(),
                         static_cast<std::int32_t>(canonical.size()), &again, nullptr)
              .ok(),
          "the canonical form does not read back");
    Check(again == static_cast<std::int32_t>(canonical.size()),
          "the canonical form reads back short");
    Check(fuzzsupport::CanonicalOf(*reread) == canonical, "the canonical form changes on reading");
    return 0;
}
