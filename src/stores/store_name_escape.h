// SPDX-License-Identifier: Apache-2.0
// The file name under which the store keeps an object of a given name,
// when the system forbids some of that name's characters in file names
// (platform/file_name_chars.h: on Windows `<>:"|?*` and control
// characters). Each such character becomes '%' and its two uppercase hex
// digits ("a:b" is "a%3Ab"), and a '%' that two hex digits follow becomes
// "%25", so that the escape is reversible: every "%XX" of an escaped name
// stands for the unit XX, and every other character for itself. A name
// with none of those characters and no '%' before two hex digits stays as
// it is, so every file a store could hold before is found as before. On
// Linux every name stays as it is.
#pragma once

#include "base/text_routines.h"

namespace vesk2::stores {

// The escaped name, or `name` itself when it needs no escape; null when
// memory runs out (or `name` is null).
base::WideText EscapedStoreName(base::WideText name);

}  // namespace vesk2::stores
