// SPDX-License-Identifier: Apache-2.0
#include "support/run_command.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <array>
#include <cstdio>
#include <utility>

namespace vesk2test {

CommandRun RunCommand(const std::string& command) {
    CommandRun run{-1, {}};
#if defined(_WIN32)
    // cmd.exe reads the command; the whole line is quoted once more, as it
    // strips the outer quotes.
    FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rb");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe) return run;
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        run.out.append(chunk.data(), n);
    }
#if defined(_WIN32)
    run.status = _pclose(pipe);
    // The programs write text with CR LF line ends there; the tests read
    // lines as on Linux.
    std::string lines;
    for (std::size_t i = 0; i < run.out.size(); ++i) {
        if (run.out[i] == '\r' && i + 1 < run.out.size() && run.out[i + 1] == '\n') continue;
        lines += run.out[i];
    }
    run.out = std::move(lines);
#else
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

#if defined(_WIN32)
// cmd.exe: double quotes around the text; a double quote inside cannot be
// passed and is doubled, as programs reading their command line expect.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
#else
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
#endif

std::string InFolder(const std::string& folder) {
#if defined(_WIN32)
    return "cd /d " + ShellQuote(folder) + " && ";
#else
    return "cd " + ShellQuote(folder) + " && ";
#endif
}

std::string WithVariable(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    return "set \"" + name + "=" + value + "\" && ";
#else
    return name + "=" + ShellQuote(value) + " ";
#endif
}

}  // namespace vesk2test
