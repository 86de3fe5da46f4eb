// SPDX-License-Identifier: Apache-2.0
// The telemetry record: one process-wide narrow text that says, for each
// manifest verification, which manifest, ACL entry files and stored
// revocation lists were used and how it ended. Not locked: callers serialize
// verifications and telemetry reads.
#pragma once

#include <string_view>

namespace vesk2::base {

// The record as it stands; valid until the record next changes.
const char* TelemetryRecord();

// Empties the record.
void TelemetryClear();

// Appends one verification piece, preceded by ", " when the record is not
// empty. When memory runs out the record is left as it was (false).
bool TelemetryAppend(std::string_view piece);

// Replaces the record by "{" + record + "}" and returns its storage. When
// memory runs out the record is left as it was and returned unwrapped.
const char* TelemetryWrap();

}  // namespace vesk2::base
