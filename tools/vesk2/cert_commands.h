// SPDX-License-Identifier: Apache-2.0
// The commands of the vesk2 tool, each an entry of the command table.
#pragma once

#include <cstdint>
#include <string>

#include "cli/command_line.h"

namespace vesk2::cli {

vesk2::cli::Command VerifyCommand();
vesk2::cli::Command CompareCommand();
vesk2::cli::Command TelemetryCommand();
vesk2::cli::Command MessageCommand();
vesk2::cli::Command CertCommand();
vesk2::cli::Command CrlCommand();
vesk2::cli::Command InitCommand();

// The seconds of a date option (0 for an empty text); UsageError when the
// text does not read as a date.
std::int64_t DateOption(const std::string& text, const char* option);

// Text shared by every command's help: the store folders and the ACL.
extern const char kStoreNotes[];

}  // namespace vesk2::cli
