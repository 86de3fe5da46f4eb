// Where a stored object's file lies, kept in every list next to its path.
#pragma once

#include <cstdint>

namespace KvVesk2 {

enum class StoreLocation : std::uint32_t {
    Home = 0,        // home directory / store folder / file-name part of the name
    Global = 1,      // the same under the global directory
    HomeDirect = 2,  // home directory / the whole name; no store folder
    Explicit = 3,    // the name as given
};

}  // namespace KvVesk2
