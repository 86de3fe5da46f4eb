// SPDX-License-Identifier: Apache-2.0
// The plain-text reader over any text. What it reads is a list named "tag"
// whose canonical form the counted-text reader reads back unchanged, and
// which the producer toolkit's own plain reader (which vesk2-sign makes
// tags with) reads the same, whenever that one reads the text at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "producer/producer.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "support/fuzz_checks.h"

using namespace vesk2;
using namespace vesk2::sexp;
using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated
    Ref<SExpression> list;
    vesk2::platform::Result code = ParsePlain(list.Out(), text.c_str(), "tag", nullptr);
    if (!code.ok()) {
        Check(!list, "a failed read left a list");
        return 0;
    }
    std::string canonical = fuzzsupport::CanonicalOf(*list);
    Check(canonical.rfind("(3:tag", 0) == 0, "the list is not named tag");
    std::int32_t position = 0;
    Ref<SExpression> reread;
    Check(ParseCanonical(reread.Out(), canonical.data(),
                         static_cast<std::int32_t>(canonical.size()), &position, nullptr)
              .ok(),
          "the canonical form does not read back");
    Check(fuzzsupport::CanonicalOf(*reread) == canonical, "the canonical form changes on reading");
    try {
        const vesk2::producer::Sexp theirs = vesk2::producer::ParsePlain(text.c_str(), "tag");
        Check(vesk2::producer::Canonical(theirs) == canonical,
              "the producer's plain reader reads the text otherwise");
    } catch (const vesk2::producer::Error&) {
        // Refused there (nested deeper than it reads): nothing to compare.
    }
    return 0;
}
