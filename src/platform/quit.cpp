// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the program from outside: the signals that ask for it, the request the polls of the
// buttons see, and the forced end when none comes.
#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t quit_signal = 0;
void (*quit_handler)(int) = nullptr;
unsigned grace = QUIT_GRACE_S;
// The handlers the signals had before (SDL's, which queue its quit event), by signal number.
constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT};
void (*previous[NSIG])(int) = {};

// The signal ends the process as it would have without a handler.
void end_by(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_quit_signal(int sig) {
    if (quit_signal) return end_by(sig); // asked twice: at once
    quit_signal = sig;
    alarm(grace);
    if (previous[sig]) previous[sig](sig);
    platform_quit_signal_arrived();
}

// No poll came in time: the program is busy in work that does not poll.
void on_grace_over(int) {
    end_by(quit_signal ? quit_signal : SIGTERM);
}

} // namespace

void platform_catch_quit_signals(void (*on_quit)(int signal), unsigned grace_s) {
    quit_handler = on_quit;
    grace = grace_s;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_quit_signal;
    for (int sig : QUIT_SIGNALS) {
        struct sigaction before = {};
        sigaction(sig, &action, &before);
        const bool own = before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN ||
                         before.sa_handler == on_quit_signal || (before.sa_flags & SA_SIGINFO);
        previous[sig] = own ? nullptr : before.sa_handler;
    }
    action.sa_handler = on_grace_over;
    sigaction(SIGALRM, &action, nullptr);
}

void platform_check_quit() {
    if (!quit_signal || !quit_handler) return;
    void (*const handler)(int) = quit_handler;
    quit_handler = nullptr; // once: what it runs may poll again
    // The program answered: its own exit (writing the disks back) is not cut short by the
    // grace, only by a second signal.
    alarm(0);
    handler(quit_signal);
}
