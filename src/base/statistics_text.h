// SPDX-License-Identifier: Apache-2.0
// The pieces of the statistics texts that the ACL import, the revocation-list
// store and the revocation run write, and that the manifest reader joins
// into its verification piece of the telemetry record. Each function appends
// to a text its caller owns and returns true, or, when memory runs out,
// leaves the text exactly as it was and returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk2::base {

bool AppendStatistic(std::string& text, std::string_view part);

// The opening of a verification piece: "\"" + 64 hex digits + "\":{".
bool AppendDigestHead(std::string& text, const std::uint8_t* digest, std::size_t length);

// One file item: "\"" + the last component of the path as UTF-8 + "\": \"" +
// the digest in lowercase hexadecimal + "\"". Nothing for an empty digest.
bool AppendFileStatistic(std::string& text, const char16_t* path, const std::uint8_t* digest,
                         std::size_t length);

// "\"ACL_present\": {" + items + "}"; nothing when the items are empty.
bool AppendAclPresent(std::string& text, std::string_view items);
// After the ACL items when an entry was found, and the whole ACL piece when
// the extra folder could not be read.
inline constexpr std::string_view kAclFound = ", \"ACL_found\": 1 ";
inline constexpr std::string_view kAclNotFound = "\"ACL_found\": 0 }";

// "\"CRL_present\": {" + items + " }, "; nothing when the items are empty.
bool AppendCrlPresent(std::string& text, std::string_view items);
// The key before one digit per manifest list ("1" accepted, "0" not).
inline constexpr std::string_view kCrlUpdated = "\"CRL_updated\": ";

// The end of a verification piece: "}" for 0, else ", \"error\": " + the
// code as a signed decimal number + "}".
bool AppendVerificationEnd(std::string& text, std::uint32_t code);

}  // namespace vesk2::base
