// SPDX-License-Identifier: GPL-2.0-or-later
// Work that might never finish, run in a child process that an alarm ends after a few seconds:
// a test of it fails at once instead of hanging. What the work returns comes back through a
// pipe.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct Watched {
    bool finished = false; // the work returned within its time
    std::string result;
};

inline Watched run_watched(const std::function<std::string()> &work, unsigned seconds = 5) {
    Watched watched;
    int fds[2];
    if (pipe(fds) != 0) return watched;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return watched;
    }
    if (pid == 0) {
        close(fds[0]);
        alarm(seconds);
        const std::string result = work();
        for (size_t done = 0; done < result.size();) {
            const ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0) _exit(2);
            done += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        watched.result.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    watched.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return watched;
}
