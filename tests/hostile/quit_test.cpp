// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the program from outside: SIGTERM reaches a program that polls its buttons (the frame
// loop, the pages) as its Exit does, ends one busy in work that does not poll after a grace,
// and a second SIGTERM ends it at once. Each run is a child process; the test waits for the
// child to catch the signal and then for its end, never for a clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Whether SIGTERM's bit is set in a mask line of the process's status in /proc ("SigCgt:"
// caught, "ShdPnd:" pending).
bool term_in(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return (std::strtoull(line.c_str() + field.size(), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}
bool catches_term(pid_t pid) {
    return term_in(pid, "SigCgt:");
}

// waitpid's status once the child has ended; a child that outlives a minute is killed and
// reported as -1 (a hang is a failure, not a stuck test).
int wait_end(pid_t pid) {
    for (int tries = 0; tries < 6000; ++tries) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Waits until the child catches SIGTERM, then sends it `signals` times.
void terminate(pid_t pid, int signals) {
    for (int tries = 0; tries < 6000 && !catches_term(pid); ++tries)
        usleep(10000);
    ASSERT_TRUE(catches_term(pid));
    for (int n = 0; n < signals; ++n) {
        kill(pid, SIGTERM);
        // Signals of one kind do not queue: the next is sent once this one was taken.
        for (int tries = 0; tries < 6000 && term_in(pid, "ShdPnd:"); ++tries)
            usleep(1000);
    }
}

// A child that catches the signals as the program does, then runs work; the quit handler ends
// it with 128 + the signal.
pid_t child_doing(const std::function<void()> &work) {
    const pid_t pid = fork();
    if (pid == 0) {
        platform_catch_quit_signals([](int signal) { _exit(128 + signal); }, 1);
        work();
        _exit(0);
    }
    return pid;
}

void spin() {
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}

TEST(Quit, SigtermEndsTheProgramWhateverItIsDoing) {
    struct Case {
        const char *what;
        std::function<void()> work;
        int signals;
        bool by_signal; // ended by SIGTERM itself rather than through the quit handler
    } cases[] = {
        {"polling the buttons",
         [] {
             for (;;) {
                 read_buttons(nullptr, nullptr);
                 platform_delay(1);
             }
         },
         1, false},
        {"busy without polling: after the grace", spin, 1, true},
        {"busy, the grace held off: the second signal",
         [] {
             sigset_t alarm_only;
             sigemptyset(&alarm_only);
             sigaddset(&alarm_only, SIGALRM);
             sigprocmask(SIG_BLOCK, &alarm_only, nullptr);
             spin();
         },
         2, true},
    };
    for (const Case &c : cases) {
        const pid_t pid = child_doing(c.work);
        ASSERT_GT(pid, 0);
        terminate(pid, c.signals);
        const int status = wait_end(pid);
        if (c.by_signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.what << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM)
                << c.what << status;
        }
    }
}

// The runner in the middle of a run of a hundred million frames: SIGTERM ends it with 143,
// its outputs written as a confirmed Exit writes them.
TEST(Quit, SigtermEndsTheRunnerWithItsOutputs) {
    REQUIRE_ROMS();
    CpcHome home;
    const char *cli = std::getenv("HANDCPC_CLI");
    const std::string exe = cli ? cli : (fs::path(HANDCPC_BINARY_DIR) / "handcpc-cli").string();
    const std::string shot = home.file("shot.png");
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execl(exe.c_str(), exe.c_str(), "--home", home.path.c_str(), "--frames", "100000000",
              "--screenshot", shot.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    terminate(pid, 1);
    const int status = wait_end(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_TRUE(fs::exists(shot));
}

} // namespace
