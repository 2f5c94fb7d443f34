// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the program in-process in a forked child, as a new process would. In a file of its
// own: only the test programs that link the program's assembly and the headless platform take
// it from the support library.
#include "support.h"

#include <sys/wait.h>
#include <unistd.h>

#include "app/startup.h"
#include "frontend/input/input.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "sound/psg.h"

void reset_for_a_fresh_start() {
    headless_reset();
    console_reset_for_test();
    input_reset();
}

void start_program_in_child(const std::string &home, const std::function<void()> &adjust) {
    if (chdir(home.c_str()) != 0) _exit(10);
    reset_for_a_fresh_start();
    psg = PsgState{};
    startup_prepare();
    menu_on_start = false;
    settings.cpc_speed_limiter = 0;
    if (adjust) adjust();
    if (startup_machine() != 0) _exit(11);
}

bool ChildRun::ok() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ChildRun::found_or_status() const {
    return ok() ? found : "child status " + std::to_string(status);
}

ChildRun run_in_program_child(const std::string &home, const std::function<void(FILE *)> &body,
                              const std::function<void()> &adjust, unsigned seconds) {
    const std::string result = home + "/found.txt";
    ChildRun run;
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        start_program_in_child(home, adjust);
        FILE *out = std::fopen(result.c_str(), "w");
        if (!out) _exit(12);
        body(out);
        _exit(std::fclose(out) == 0 ? 0 : 13);
    }
    if (child < 0 || waitpid(child, &run.status, 0) != child) return run;
    run.found = read_file(result);
    return run;
}
