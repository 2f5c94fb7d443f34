// Starting the program in-process in a forked child, as a new process would. In a file of its
// own: only the test programs that link the program's assembly and the headless platform take
// it from the support library.
#include "support.h"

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
