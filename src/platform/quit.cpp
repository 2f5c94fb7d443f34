// Ending the program from outside: the signals that ask for it, the request the polls of the
// buttons see, and the forced end when none comes.
#include "platform/platform.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t quit_signal = 0;
void (*quit_handler)(int) = nullptr;
unsigned grace = QUIT_GRACE_S;

// The signal ends the process as it would have without a handler.
void end_by(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_quit_signal(int sig) {
    if (quit_signal) return end_by(sig); // asked twice: at once
    quit_signal = sig;
    alarm(grace);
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
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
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
