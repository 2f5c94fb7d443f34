// The program entry: bring the console's registers up, start the machine and run it frame
// after frame for ever. Every ending goes through the process exit and its handler.
#include "app/startup.h"
#include "frontend/play/pacing.h"
#include "frontend/play/rewind.h"
#include "platform/console.h"

int main(int, char **) {
    hw_open();
    startup_register_exit_handler();
    startup_prepare();
    if (startup_machine() != 0) return 1;
    rewind_start();
    run_frames();
}
