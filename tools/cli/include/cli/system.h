// SPDX-License-Identifier: Apache-2.0
// The few services of the operating system that the tools need, each with
// a POSIX and a Windows form.
//
// Inside the tools every text is UTF-8: the arguments, the environment's
// values, the paths and what is printed. On Windows the system's text is
// UTF-16 and main's narrow argv, like every narrow path, is in the ANSI code
// page; these helpers convert at the edges so that nothing else has to.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2::cli {

// The separator of the paths the tools join for their messages: the
// system's own, as in the paths the library makes.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The command line's arguments as UTF-8, argv[0] first: on Windows read
// from the UTF-16 command line, elsewhere argv as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// A path from UTF-8 text, for the tools' own file access (a narrow path on
// Windows would be read in the ANSI code page).
std::filesystem::path PathFromUtf8(std::string_view text);
// The UTF-8 text of a path, for the library's A exports and for messages.
std::string Utf8FromPath(const std::filesystem::path& path);

// While it lives, a console that standard output or error writes to shows
// UTF-8 (Windows; its code page is restored after). Redirected output is
// plain bytes, UTF-8 as written.
class Utf8Console {
  public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    unsigned saved_ = 0;  // the console's output code page before, 0 when unchanged
};

// Whether the stream is a terminal.
bool IsTerminal(std::FILE* stream);
// Sets an environment variable of this process (for the libraries it loads).
void SetEnvironment(const char* name, const std::string& value);
// The variable's value, empty when unset.
std::string GetEnvironment(const char* name);
// Reads a line from the terminal without echo (a passphrase); empty when
// standard input is not a terminal.
std::string ReadHidden(const char* prompt);
// The tool's own standard output and standard error: stdout and stderr
// until SeparateLibraryOutput, then copies of them that only the tool
// writes to.
std::FILE* ToolOutput();
std::FILE* ToolErrors();
// Keeps standard output for the tool alone. The library (and what it
// loads) prints some messages of its own to the process's standard output
// and error; from here on, descriptor 1 goes where standard error goes, and
// with `silent` both 1 and 2 go to the null device, while the tool writes
// through ToolOutput and ToolErrors to the originals. Once per process.
void SeparateLibraryOutput(bool silent);
// Makes a folder for files that only this user may change, or checks the
// one already there: a folder (not a link to one, unless followLink is set)
// owned by this user and writable by neither its group nor others. A folder
// made here gets `mode` whatever the umask. Returns why the folder cannot be
// used, empty when it can. Windows: a reduced check, that the folder is a
// folder and no link or junction (its owner and access list are not read:
// a new folder takes its protection from its parent, as Windows gives it).
std::string MakeOwnFolder(const std::filesystem::path& folder, unsigned mode, bool followLink);

}  // namespace vesk2::cli
