// SPDX-License-Identifier: Apache-2.0
// Test switches that make one step of writing a file fail as the system's
// call would, so that the tests can show what a failure at each step leaves
// behind. While no switch is set, a step pays one relaxed load of a flag.
#pragma once

#include <cstdint>

namespace vesk2::platform {

// The steps of a write: bytes handed to the system (File's writes and the
// flushes of its buffer), a file's sync to its device, and the rename of an
// atomic replacement over its target.
enum class IoStep { Write, Sync, Rename };

// Lets the next n steps of the kind succeed and fails the one after them
// (the first when n is 0); the switches of the other kinds stay as they
// are. IoFailNever clears them all.
void IoFailAt(IoStep step, std::int64_t n);
void IoFailNever();
// Whether a step failed by a switch since the last IoFailAt.
bool IoFailureInjected();

// For the two halves of file access: true when this step is to fail (errno
// is then EIO); each call is one step of its kind.
bool IoStepFails(IoStep step);

}  // namespace vesk2::platform
