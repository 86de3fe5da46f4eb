// SPDX-License-Identifier: Apache-2.0
#include "cli/system.h"

#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace vesk2::cli {

#ifdef _WIN32
namespace {

// Works in two passes: the first call only measures, the second fills a buffer of exactly that
// size. The length is passed explicitly, so no terminator is counted or needed: the single unit
// U+00E9 gives n = 2 and a two-byte string. Empty text returns early because the conversion call
// rejects a length of 0.
std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

// Asking for the mode succeeds only on a console handle, so a redirected file or pipe gives false;
// the mode itself is not used.
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the wide command line cannot be split, the narrow arguments are passed on unconverted.
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return out;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(WideFromUtf8(text));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return Utf8FromWide(path.native());
}

Utf8Console::Utf8Console() {
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
    const UINT before = GetConsoleOutputCP();
    // saved_ stays 0 when the console already shows UTF-8 or refuses the change, and the
    // destructor then leaves the code page alone.
    if (before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) saved_ = before;
}

Utf8Console::~Utf8Console() {
    if (saved_ == 0) return;
    // Text still buffered must reach the console before the old code page returns, or its UTF-8
    // bytes would be shown in that page.
    std::fflush(stdout);
    std::fflush(stderr);
    SetConsoleOutputCP(saved_);
}

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

// An empty value removes the variable here, while the POSIX form keeps it set but empty;
// GetEnvironment returns empty text for both.
void SetEnvironment(const char* name, const std::string& value) {
    _wputenv_s(WideFromUtf8(name).c_str(), WideFromUtf8(value).c_str());
}

std::string GetEnvironment(const char* name) {
    // The process's own wide environment, as the library reads it (the C
    // library's copy may be made from the ANSI one).
    const std::wstring wideName = WideFromUtf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n =
            GetEnvironmentVariableW(wideName.c_str(), value.data(), DWORD(value.size()));
        // On success n leaves out the terminator, so it is below the buffer's size. A value of 255
        // units fits the first 256; one of 256 units returns 257, the buffer grows to that, and
        // the next call returns 256. An unset variable gives 0 and so empty text.
        if (n < value.size()) {
            value.resize(n);
            return Utf8FromWide(value);
        }
        value.resize(n);  // n counts the terminator when the value did not fit
    }
}

std::string ReadHidden(const char* prompt) {
    if (!IsTerminal(stdin)) return {};
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    // Read as UTF-16 and kept as UTF-8, as a passphrase typed on Linux is.
    std::wstring line;
    for (wint_t c = _getwch(); c != L'\r' && c != L'\n' && c != WEOF; c = _getwch())
        line += wchar_t(c);
    std::fputs("\n", stderr);
    return Utf8FromWide(line);
}

namespace {

int Duplicate(int fd) {
    return _dup(fd);
}
void Redirect(int from, int to) {
    _dup2(from, to);
}
int OpenNull() {
    return _open("NUL", _O_WRONLY);
}
void CloseFd(int fd) {
    _close(fd);
}
std::FILE* StreamOf(int fd) {
    return _fdopen(fd, "w");
}

}  // namespace

std::string MakeOwnFolder(const std::filesystem::path& folder, unsigned mode, bool followLink) {
    (void)mode;
    // A folder that already exists is no error here; it goes through the same checks below as a
    // new one.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "cannot be made (error " + std::to_string(GetLastError()) + ")";
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "cannot be read";
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "is not a folder";
    // The attributes are those of the link itself, not of its target, which is how a junction is
    // told from a plain folder.
    if (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return "is a link or junction, not a folder";
    return {};
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

void SetEnvironment(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

std::string GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ReadHidden(const char* prompt) {
    if (!IsTerminal(stdin)) return {};
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line;
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo is turned off; the terminal still collects whole lines, so erasing a character
    // works while typing.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also discards input typed before the prompt and not yet read, so it does not
    // become part of the answer.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return line;
}

std::string MakeOwnFolder(const std::filesystem::path& folder, unsigned mode, bool followLink) {
    // Made with no access for others at all, then given its mode: the umask
    // cannot widen it, and no one else can have opened it in between.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (::chmod(folder.c_str(), mode_t(mode)) != 0)
            return std::string("cannot be given its mode: ") + std::strerror(errno);
    } else if (errno != EEXIST) {
        return std::string("cannot be made: ") + std::strerror(errno);
    }
    struct stat st {};
    // lstat describes the link itself, so the symbolic link test below can only succeed without
    // followLink. With it, stat describes the target, and a dangling link ends here as unreadable.
    if ((followLink ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st)) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "is a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    // Applies to a folder just made too: mode 0755 passes, but 0775 has the group's write bit
    // (0020) and is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "is writable by its group or others";
    return {};
}

namespace {

// Not inherited by programs the tool would start: a copy of standard
// output must not outlive the tool in a child.
int Duplicate(int fd) {
    // The 3 is the lowest number the copy may get, so it cannot land on a standard descriptor that
    // happens to be closed.
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}
void Redirect(int from, int to) {
    dup2(from, to);
}
int OpenNull() {
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}
void CloseFd(int fd) {
    close(fd);
}
std::FILE* StreamOf(int fd) {
    return fdopen(fd, "w");
}

}  // namespace

#endif

namespace {
// Both stay null until SeparateLibraryOutput has succeeded, and are then set together.
std::FILE* g_output = nullptr;
std::FILE* g_errors = nullptr;
}  // namespace

std::FILE* ToolOutput() {
    return g_output ? g_output : stdout;
}

std::FILE* ToolErrors() {
    return g_errors ? g_errors : stderr;
}

// Copies descriptors 1 and 2 first, then points the originals elsewhere, and publishes the copies
// last. In the other order the copies would lead to the new targets.
void SeparateLibraryOutput(bool silent) {
    if (g_output) return;
    // Text already buffered belongs to the original targets, so it is written out before the
    // descriptors change.
    std::fflush(stdout);
    std::fflush(stderr);
    const int output = Duplicate(1);
    const int errors = Duplicate(2);
    std::FILE* outputStream = output >= 0 ? StreamOf(output) : nullptr;
    std::FILE* errorStream = errors >= 0 ? StreamOf(errors) : nullptr;
    if (!outputStream || !errorStream) {
        // Left as they are: the tool's output may then mix with the
        // library's, but nothing is lost.
        if (outputStream)
            std::fclose(outputStream);
        else if (output >= 0)
            CloseFd(output);
        // Closing a stream closes its descriptor as well, so the bare descriptor is closed only
        // when no stream was made from it.
        if (errorStream)
            std::fclose(errorStream);
        else if (errors >= 0)
            CloseFd(errors);
        return;
    }
    // Standard error is unbuffered, as stderr is.
    std::setvbuf(errorStream, nullptr, _IONBF, 0);
    if (silent) {
        const int null = OpenNull();
        // If the null device cannot be opened, 1 and 2 keep their targets, and the tool still gets
        // its own streams.
        if (null >= 0) {
            Redirect(null, 1);
            Redirect(null, 2);
            CloseFd(null);
        }
    } else {
        Redirect(2, 1);
    }
    g_output = outputStream;
    g_errors = errorStream;
}

}  // namespace vesk2::cli
