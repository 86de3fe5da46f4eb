/* SPDX-License-Identifier: Apache-2.0 */
/* The program that starts the Windows suite's test programs inside the Wine
 * prefix (scripts/test-windows runs one for the whole run; tests/windows/
 * run_exe hands it each program ctest runs).
 *
 * A program started from Linux with `wine` begins with an empty handle
 * table, and Wine 8's server, when a process lists the system's handles (as
 * libgcrypt's gathering of entropy does), reads past the end of an empty
 * table and crashes, taking every running test with it. A program started
 * with CreateProcessW always has handles from its start: the ones it
 * inherits, at least its standard input and output.
 *
 * It also starts the prefix's desktop program (explorer.exe /desktop) for
 * the whole run, apart from every test's output: started later by a test's
 * program, it would keep that test's output pipe open, and the test would
 * wait for its end for ever.
 *
 *   launcher SPOOL
 * For each request SPOOL\ID.req (UTF-8 lines: the working folder, the
 * command line, then NAME=VALUE variables to set), it runs the command with
 * its standard output and error in SPOOL\ID.out and writes its exit code as
 * a line to SPOOL\ID.rc when it has ended. ID begins with the Linux process
 * id of the run_exe that asks; when that process is gone, the program is
 * ended. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static wchar_t g_spool[MAX_PATH];
/* Held while a program is started: the two handles it is to inherit are
 * inheritable only then, so that no program inherits another's. */
static CRITICAL_SECTION g_starting;

static wchar_t* Wide(const char* text, int length) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text, length, NULL, 0);
    wchar_t* out = calloc((size_t)units + 1, sizeof(wchar_t));
    if (out) MultiByteToWideChar(CP_UTF8, 0, text, length, out, units);
    return out;
}

/* The process's environment with NAME=VALUE lines applied, as a block. */
static wchar_t* Environment(char* lines) {
    wchar_t* base = GetEnvironmentStringsW();
    size_t size = 0;
    while (base[size] || base[size + 1]) ++size;
    size += 2;
    size_t extra = strlen(lines) + 2;
    wchar_t* block = calloc(size + extra, sizeof(wchar_t));
    size_t used = 0;
    /* The added names first: the first of equal names wins. */
    for (char* line = strtok(lines, "\n"); line; line = strtok(NULL, "\n")) {
        if (!*line) continue;
        wchar_t* w = Wide(line, -1);
        wcscpy(block + used, w);
        used += wcslen(w) + 1;
        free(w);
    }
    memcpy(block + used, base, size * sizeof(wchar_t));
    FreeEnvironmentStringsW(base);
    return block;
}

static DWORD WINAPI Run(LPVOID argument) {
    wchar_t* id = argument;
    wchar_t path[MAX_PATH];
    swprintf(path, MAX_PATH, L"%ls\\%ls.run", g_spool, id);
    /* 'N': the launcher's own files are never inherited. */
    FILE* file = _wfopen(path, L"rbN");
    /* The file was just renamed into place; a moment's sharing conflict
     * with the rename is waited out. */
    for (int attempt = 0; !file && attempt < 50; ++attempt) {
        Sleep(20);
        file = _wfopen(path, L"rbN");
    }
    char request[65536];
    size_t n = file ? fread(request, 1, sizeof request - 1, file) : 0;
    if (file) fclose(file);
    request[n] = 0;
    char* folder = request;
    char* command = strchr(folder, '\n');
    DWORD code = 250;
    if (command) {
        *command++ = 0;
        char* variables = strchr(command, '\n');
        if (variables) *variables++ = 0;
        wchar_t* wideFolder = Wide(folder, -1);
        wchar_t* wideCommand = Wide(command, -1);
        wchar_t* environment = Environment(variables ? variables : (char*)"");
        swprintf(path, MAX_PATH, L"%ls\\%ls.out", g_spool, id);
        HANDLE out = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, 0, NULL);
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        PROCESS_INFORMATION process;
        EnterCriticalSection(&g_starting);
        SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetHandleInformation(in, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        BOOL started =
            CreateProcessW(NULL, wideCommand, NULL, NULL, TRUE, CREATE_UNICODE_ENVIRONMENT,
                           environment, wideFolder, &startup, &process);
        DWORD startError = started ? 0 : GetLastError();
        SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
        LeaveCriticalSection(&g_starting);
        if (started) {
            CloseHandle(process.hThread);
            /* The request's run_exe (its Linux process id begins the id)
             * ends early only when ctest stops it at the test's time limit;
             * the program is ended with it, so that it holds no file, lock
             * or registry key into the tests after. */
            wchar_t requester[MAX_PATH];
            swprintf(requester, MAX_PATH, L"Z:\\proc\\%ld", wcstol(id, NULL, 10));
            while (WaitForSingleObject(process.hProcess, 250) == WAIT_TIMEOUT) {
                if (GetFileAttributesW(requester) == INVALID_FILE_ATTRIBUTES) {
                    TerminateProcess(process.hProcess, 124);
                    WaitForSingleObject(process.hProcess, INFINITE);
                    break;
                }
            }
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
        } else {
            /* Said in the program's output, so that the test shows why. */
            char text[160];
            DWORD written = 0;
            int length = snprintf(text, sizeof text, "launcher: CreateProcessW failed: error %lu\n",
                                  (unsigned long)startError);
            if (length > 0) WriteFile(out, text, (DWORD)length, &written, NULL);
            code = 251;
        }
        CloseHandle(out);
        CloseHandle(in);
        free(wideFolder);
        free(wideCommand);
        free(environment);
    }
    /* run_exe takes the code once its line is whole. */
    swprintf(path, MAX_PATH, L"%ls\\%ls.rc", g_spool, id);
    file = _wfopen(path, L"wbN");
    if (file) {
        fprintf(file, "%lu\n", (unsigned long)code);
        fclose(file);
    }
    swprintf(path, MAX_PATH, L"%ls\\%ls.run", g_spool, id);
    DeleteFileW(path);
    free(id);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    wcsncpy(g_spool, argv[1], MAX_PATH - 1);
    InitializeCriticalSection(&g_starting);
    /* Starts the desktop program now, from here; this process, which stays
     * until the end of the run, keeps it up. */
    GetDesktopWindow();
    wchar_t pattern[MAX_PATH];
    swprintf(pattern, MAX_PATH, L"%ls\\*.req", g_spool);
    for (;;) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern, &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                size_t length = wcslen(found.cFileName) - 4;
                wchar_t* id = calloc(length + 1, sizeof(wchar_t));
                wcsncpy(id, found.cFileName, length);
                wchar_t from[MAX_PATH], to[MAX_PATH];
                swprintf(from, MAX_PATH, L"%ls\\%ls.req", g_spool, id);
                swprintf(to, MAX_PATH, L"%ls\\%ls.run", g_spool, id);
                HANDLE thread =
                    MoveFileExW(from, to, 0) ? CreateThread(NULL, 0, Run, id, 0, NULL) : NULL;
                if (thread) {
                    CloseHandle(thread);
                } else {
                    free(id);
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        Sleep(10);
    }
}
