// The few services of the operating system that the tools need, each with
// a POSIX and a Windows form.
#pragma once

#include <cstdio>
#include <string>

namespace vesk2cli {

// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);
// Sets an environment variable of this process (for the libraries it loads).
void SetEnvironment(const char* name, const std::string& value);
// The variable's value, empty when unset.
std::string GetEnvironment(const char* name);
// Reads a line from the terminal without echo (a passphrase); empty when
// standard input is not a terminal.
std::string ReadHidden(const char* prompt);
// Replaces this process by a new run of the same program with the given
// arguments (argv as main received it); returns only when that cannot be
// done (always on Windows).
void RunAgain(char** argv);

}  // namespace vesk2cli
