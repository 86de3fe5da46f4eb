// SPDX-License-Identifier: Apache-2.0
// A program the Windows logging tests start with CreateProcessW:
//   log_helper load                   loads vesk2.dll beside it and exits
//   log_helper write CHILD LINES EVENT  waits for the named event, then writes
//                                     LINES lines through a logger of its own
//   log_helper hold MUTEX             takes the named mutex and exits holding it
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "logging/file_logger.h"
#include "platform/named_mutex.h"
#include "platform/text.h"

namespace {

const char kPadding[] = "-----------------------------------------------:";

int Write(int child, int lines, const char* event) {
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, event);
    if (!start || WaitForSingleObject(start, 60000) != WAIT_OBJECT_0) return 3;
    vesk2::log::FileLogger logger;
    logger.Init(u"vesk2", u"vesk2-64", 4, 0);
    for (int i = 0; i < lines; ++i) {
        logger.Write(4, u"%s: child %d line %05d %hs", u"KvVesk2::Test", child, i, kPadding);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "load") == 0) {
        return LoadLibraryW(L"vesk2.dll") ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
        return Write(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        vesk2::platform::NamedMutex mutex;
        int error = 0;
        bool held = mutex.Open(vesk2::platform::ToUtf16(argv[2]), &error) &&
                    mutex.Wait(1000) == vesk2::platform::MutexWait::Acquired;
        ExitProcess(held ? 0 : 1);  // without releasing it
    }
    return 2;
}
