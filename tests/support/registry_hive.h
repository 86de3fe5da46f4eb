// SPDX-License-Identifier: Apache-2.0
// Registry contents for tests, given in the registry editor's text form
// (platform/registry_text.h). On Linux the text becomes the emulated hive's
// file; on Windows its values are written into the real registry (the Wine
// prefix's, private to the run) and removed again by RemoveHive.
#pragma once

#include <string>

#include "platform/registry.h"

namespace vesk2test {

void WriteHive(vesk2::platform::RegistryHive hive, const std::string& text);
void RemoveHive(vesk2::platform::RegistryHive hive);

}  // namespace vesk2test
