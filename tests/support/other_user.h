// SPDX-License-Identifier: Apache-2.0
// A second, unprivileged local user for tests of what other users can and
// cannot do: a child process that drops to a user and group id no account
// uses. Only root can make one; the tests skip otherwise.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace vesk2test {

struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// A user and group id unused on this machine; false with the reason when
// no second user can be had.
inline bool FindOtherUser(OtherUser* user, std::string* why) {
    if (geteuid() != 0) {
        *why = "only root can act as a second user";
        return false;
    }
    for (unsigned id = 64000 + unsigned(getpid()) % 1000; id < 65500; ++id) {
        if (!getpwuid(uid_t(id)) && !getgrgid(gid_t(id))) {
            user->uid = uid_t(id);
            user->gid = gid_t(id);
            return true;
        }
    }
    *why = "no unused user id found";
    return false;
}

// Runs `body` as the user in a child process and returns its exit status
// (-1 when the child could not be made or did not exit normally; 126 when
// it could not become the user). The child never returns into the test.
inline int RunAsOtherUser(const OtherUser& user, const std::function<int()>& body) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0 ||
            geteuid() != user.uid) {
            _exit(126);
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace vesk2test
