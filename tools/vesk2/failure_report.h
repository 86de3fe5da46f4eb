// SPDX-License-Identifier: Apache-2.0
// Why a call failed, as the library accounts for it (Vesk2ManifestFailureA
// for a manifest context, Vesk2LastFailureA for the other exports): its
// sentence, said on standard error and in the JSON "reasons", its cause and
// fields, and the exit status of that cause. The tool decides nothing about
// a result itself; it only adds, for a default store that failed, how to
// choose another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli_output.h"
#include "exit_status.h"
#include "vesk2.h"

namespace vesk2::cli {

struct Reason {
    std::string text;
    ExitStatus status;
};

struct Account {
    std::uint32_t code = 0;
    std::vector<Reason> reasons;  // empty on success
    Json failure;                 // the record's fields for --json; null when none
};

// The account of the last verification or comparison on the context, which
// returned `code`.
Account ContextAccount(Vesk2ManifestContext* context, std::uint32_t code);
// The account of this thread's last call of an export without a context,
// which returned `code`.
Account ThreadAccount(std::uint32_t code);
// An account the tool makes itself, for a failure it found before any
// library call could (a usage of the library it refuses to make).
Account ToolAccount(std::uint32_t code, const std::string& text, ExitStatus status);

// The exit status of a cause (enum Vesk2Cause) of a call that returned
// `code`; for VESK2_CAUSE_OTHER and unknown causes the code's.
ExitStatus StatusOfCause(std::uint32_t cause, std::uint32_t code);

// The exit status of an account: 0 for success, else its first reason's.
int StatusOf(const Account& account);
std::vector<std::string> Texts(const Account& account);

// Writes the reasons to standard error ("vesk2: ..."), unless -q.
void Report(const Account& account);

// With -v, the library's log lines of the run on standard error
// ("library: FUNCTION: TEXT", escaped as the lists are), from the library's
// log sink; set once, before the first library call that logs.
void ShowLibraryLines();

}  // namespace vesk2::cli
