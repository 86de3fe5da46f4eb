// Reading, proving and verifying manifests over a manifest context.
#pragma once

#include <cstdint>

#include "manifest/manifest_context.h"
#include "platform/result.h"

namespace KVsysutil {
class KvBufferInt;
}

namespace KvVesk2 {

class Manifest {
  public:
    // Reads the context's manifest file and proves it: form, signatures and,
    // with fullCheck, revocation and authorization for the requested tag in
    // the period [notBefore, notAfter] (seconds since 1970 UTC, 0 = not
    // given); then the content hash. On success *body holds the unparsed
    // body (the caller's) and the context's version list, type list, time of
    // signing and status text are replaced.
    static vesk2::Result ReadManifest(Vesk2ManifestContext* context, int fullCheck,
                                      std::int64_t notBefore, std::int64_t notAfter,
                                      KVsysutil::KvBufferInt** body);
    // Reads the manifest and verifies the folder against its body, filling
    // the context's four outcome lists.
    static vesk2::Result VerifyManifest(Vesk2ManifestContext* context, std::int64_t notBefore,
                                        std::int64_t notAfter);
    // Verifies `folder` against a body.
    static std::uint32_t Verify(Vesk2ManifestContext* context, KVsysutil::KvBufferInt* body,
                                const char16_t* folder);
};

// Compares two bodies, putting the outcomes in front of the context's lists.
std::uint32_t CompareBodies(Vesk2ManifestContext* context, KVsysutil::KvBufferInt* first,
                            KVsysutil::KvBufferInt* second);

}  // namespace KvVesk2
