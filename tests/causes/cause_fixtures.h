// SPDX-License-Identifier: Apache-2.0
// The fixtures of the table of causes (causes.json): one folder tree with
// the stores, folders and manifests that every case of the table names by
// relative path. Made with the producer toolkit and the suite's keys, so
// that every runner (the C exports, the tools on Linux and under Wine, the
// Python binding) verifies the same bytes.
#pragma once

#include <filesystem>

namespace causes {

// Lays the fixtures out under `root` (which must exist and be empty).
// Throws on failure.
void LayOutCauses(const std::filesystem::path& root);

}  // namespace causes
