// The manifest reader and folder verification are not built yet: every
// operation reports 18 (not implemented) rather than success.
#include "manifest/manifest.h"

namespace KvVesk2 {

std::uint32_t Manifest::ReadManifest(Vesk2ManifestContext*, int, std::int64_t, std::int64_t,
                                     KVsysutil::KvBufferInt**) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}
std::uint32_t Manifest::VerifyManifest(Vesk2ManifestContext*, std::int64_t, std::int64_t) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}
std::uint32_t Manifest::Verify(Vesk2ManifestContext*, KVsysutil::KvBufferInt*, const char16_t*) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}
std::uint32_t CompareBodies(Vesk2ManifestContext*, KVsysutil::KvBufferInt*,
                            KVsysutil::KvBufferInt*) {
    return VESK2_ERR_NOT_IMPLEMENTED;
}

}  // namespace KvVesk2
