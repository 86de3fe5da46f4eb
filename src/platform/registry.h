// SPDX-License-Identifier: Apache-2.0
// The registry, read-only, emulated by two hive files in the registry
// editor's text form (see registry_text.h):
//
//   HKEY_LOCAL_MACHINE  /etc/kavrin/registry.reg
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/kavrin/registry.reg (~/.config/...)
//
// VESK2_REGISTRY_DIR relocates both, to $VESK2_REGISTRY_DIR/machine.reg and
// $VESK2_REGISTRY_DIR/user.reg. Each read loads its hive afresh, so edits
// show at once.
//
// The machine hive stands for a store that only administrators can change:
// it is read only when it is owned by root (or by the effective user) and
// no one else may write it (no group or other write bit). Otherwise, or when
// the file is malformed, every value in it reads as absent and one line goes
// to the debugger output.
//
// Key paths accept '\' and '/' alike; keys and value names are compared
// without regard to ASCII case; an empty value name is the key's default
// value. The 32-bit view of HKEY_LOCAL_MACHINE\SOFTWARE\x is
// SOFTWARE\WOW6432Node\x; HKEY_CURRENT_USER\Software is shared by both
// views, as on the platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2::platform {

enum class RegistryHive { LocalMachine, CurrentUser };
enum class RegistryView { Native, Wow32 };

// The file holding a hive; empty when no location is known.
std::string RegistryHivePath(RegistryHive hive);

// The key path a view reads, below the hive's root.
std::u16string RegistryViewKey(RegistryHive hive, std::u16string_view key, RegistryView view);

// Each returns false when the value is absent or has another type.
bool RegistryReadDword(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                       std::uint32_t* value, RegistryView view = RegistryView::Native);
// REG_SZ or REG_EXPAND_SZ (unexpanded; `expandable` tells which, and may be
// null). The text ends at its first NUL.
bool RegistryReadString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                        std::u16string* text, bool* expandable,
                        RegistryView view = RegistryView::Native);
// REG_MULTI_SZ: the texts up to the empty one that ends the list.
bool RegistryReadMultiString(RegistryHive hive, std::u16string_view key, std::u16string_view name,
                             std::vector<std::u16string>* texts,
                             RegistryView view = RegistryView::Native);

}  // namespace vesk2::platform
