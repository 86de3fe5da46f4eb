// SPDX-License-Identifier: Apache-2.0
// An ACL entry read from any bytes; one that reads has a tag and writes out
// in the canonical encoding.
#include "stores/acl_entry.h"

#include <cstddef>
#include <cstdint>

#include "sexp/byte_buffer.h"
#include "sexp/ref.h"
#include "support/fuzz_checks.h"

using namespace vesk2;
using namespace vesk2::sexp;
using namespace vesk2::stores;
using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesk2::sexp::ByteBuffer::kDefaultLimit) return 0;
    vesk2::sexp::ByteBuffer source;
    if (!source.AttachCopy(data, static_cast<std::int32_t>(size)).ok()) return 0;
    Ref<AclEntry> entry(new AclEntry(nullptr));
    if (!entry->ParseEntry(&source).ok()) return 0;
    Check(entry->Tag() != nullptr, "an entry without a tag");
    Check(fuzzsupport::CanonicalOf(*entry).rfind("(5:entry", 0) == 0, "not an entry");
    return 0;
}
