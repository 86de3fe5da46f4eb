// Running a program of the build through the shell and capturing what it
// writes to stdout.
#pragma once

#include <string>

namespace vesk2test {

struct CommandRun {
    int status;  // the exit status; -1 when the command did not start or exit
    std::string out;
};

// Runs `command` with /bin/sh; stderr stays the test's unless the command
// redirects it.
CommandRun RunCommand(const std::string& command);

// The text as one shell word, in single quotes.
std::string ShellQuote(const std::string& text);

}  // namespace vesk2test
