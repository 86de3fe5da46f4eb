// SPDX-License-Identifier: Apache-2.0
// A registry value as it is stored: its type (kReg*) and its bytes. Each
// system's half finds it (RegistryQueryRaw: the hive files here, the
// system's registry on Windows); the typed readers of registry.h, shared by
// both, make a number or texts of it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_text.h"

namespace vesk2::platform {

struct RegistryRawValue {
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
};

// The value `name` under `key` in the view; false when it is absent or
// cannot be read.
bool RegistryQueryRaw(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                      RegistryView view, RegistryRawValue* out);

}  // namespace vesk2::platform
