#include "cli/system.h"

#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace vesk2cli {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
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
#ifdef _WIN32
    for (int c = _getch(); c != '\r' && c != '\n' && c != EOF; c = _getch()) line += char(c);
#else
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    std::fputs("\n", stderr);
    return line;
}

void RunAgain(char** argv) {
#ifndef _WIN32
    std::fflush(nullptr);
#ifdef __linux__
    execv("/proc/self/exe", argv);
#endif
    execvp(argv[0], argv);
#else
    (void)argv;
#endif
}

}  // namespace vesk2cli
