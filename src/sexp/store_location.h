// SPDX-License-Identifier: Apache-2.0
// Where a stored object's file lies, kept in every list next to its path.
// The values are the list's own; the rule that turns a location and a name
// into a path, and the saving, belong to stores/ (store_paths.h,
// store_file.h).
#pragma once

#include <cstdint>

namespace vesk2::sexp {

enum class StoreLocation : std::uint32_t {
    Home = 0,        // home directory / store folder / file-name part of the name
    Global = 1,      // the same under the global directory
    HomeDirect = 2,  // home directory / the whole name; no store folder
    Explicit = 3,    // the name as given
};

// The same values as plain numbers, the form in which a list keeps its
// location: a list may hold a value outside the four, which saving refuses.
constexpr auto kLocationHome = static_cast<std::uint32_t>(StoreLocation::Home);
constexpr auto kLocationGlobal = static_cast<std::uint32_t>(StoreLocation::Global);
constexpr auto kLocationHomeDirect = static_cast<std::uint32_t>(StoreLocation::HomeDirect);
constexpr auto kLocationExplicit = static_cast<std::uint32_t>(StoreLocation::Explicit);

}  // namespace vesk2::sexp
