// SPDX-License-Identifier: Apache-2.0
// The commands of vesk2-sign.
#pragma once

#include "common.h"

namespace vesk2::sign {

// Declares the functions that build the tool's subcommands, each returning a Command that
// describes and runs one.
Command InitCommand();
Command KeyCommand();
Command HashCommand();
Command CertCommand();
Command SignCommand();
Command CheckCommand();
Command CrlCommand();
Command AclCommand();
Command CertFileCommand();
Command ManifestCommand();
Command ShowCommand();

}  // namespace vesk2::sign
