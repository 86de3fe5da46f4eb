// SPDX-License-Identifier: Apache-2.0
// Running a program of the build through the shell and capturing what it
// writes to stdout.
#pragma once

#include <string>

namespace vesk2test {

struct CommandRun {
    int status;  // the exit status; -1 when the command did not start or exit
    std::string out;
};

// Runs `command` with /bin/sh (cmd.exe on Windows, whose CR LF line ends
// come back as LF); stderr stays the test's unless the command redirects
// it.
CommandRun RunCommand(const std::string& command);

// The text as one shell word: in single quotes for /bin/sh, in double
// quotes for cmd.exe (Windows).
std::string ShellQuote(const std::string& text);

// "cd FOLDER && ", which starts a command run in that folder (cmd.exe
// changes the drive as well).
std::string InFolder(const std::string& folder);

// "NAME=VALUE " (cmd.exe: "set "NAME=VALUE" && "), which sets a variable
// for the command it starts.
std::string WithVariable(const std::string& name, const std::string& value);

// The shell's name of the null device, for redirections.
#if defined(_WIN32)
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

}  // namespace vesk2test
