// SPDX-License-Identifier: Apache-2.0
// Identities of the running process.
#pragma once

#include <cstdint>
#include <string>

namespace vesk2::platform {

std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

// The login session the process belongs to, standing for the platform's
// terminal-services session: the audit session id of /proc/self/sessionid
// (0xFFFFFFFF when the process was started outside any login session).
// False when it cannot be read.
bool CurrentSessionId(std::uint32_t* session);

// Whether a process of this id exists now (of any user; on Linux a zombie
// not yet reaped counts). False for 0.
bool ProcessIsRunning(std::uint32_t pid);

// The running program's file (/proc/self/exe); empty when unknown.
std::u16string ExecutablePath();

}  // namespace vesk2::platform
