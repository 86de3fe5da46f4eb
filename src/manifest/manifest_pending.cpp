// The manifest reader is not built yet: it reports 18 (not implemented)
// rather than success.
#include "manifest/manifest.h"

namespace KvVesk2 {

std::uint32_t Manifest::ReadManifest(Vesk2ManifestContext*, int, std::int64_t, std::int64_t,
                                     KVsysutil::KvBufferInt**) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}

}  // namespace KvVesk2
