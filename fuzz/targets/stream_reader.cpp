// SPDX-License-Identifier: Apache-2.0
// The stream reader over any bytes. A list it reads must write out in the
// canonical encoding and read back as the same list.
#include <cstddef>
#include <cstdint>

#include "sexp/byte_buffer.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "support/fuzz_checks.h"

using namespace vesk2;
using namespace vesk2::sexp;
using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesk2::sexp::ByteBuffer::kDefaultLimit) return 0;
    vesk2::sexp::ByteBuffer source;
    if (!source.AttachCopy(data, static_cast<std::int32_t>(size)).ok()) return 0;
    Ref<SExpression> list;
    vesk2::platform::Result code = ReadList(list.Out(), &source, nullptr);
    if (!code.ok()) {
        Check(!list, "a failed read left a list");
        return 0;
    }
    Check(source.Position() <= source.Size(), "position past the end");
    std::string canonical = fuzzsupport::CanonicalOf(*list);
    vesk2::sexp::ByteBuffer again;
    Check(again.AttachCopy(canonical.data(), static_cast<std::int32_t>(canonical.size())).ok(),
          "copy");
    Ref<SExpression> reread;
    Check(ReadList(reread.Out(), &again, nullptr).ok(), "the canonical form does not read back");
    Check(again.Position() == again.Size(), "the canonical form reads back short");
    Check(fuzzsupport::CanonicalOf(*reread) == canonical, "the canonical form changes on reading");
    return 0;
}
