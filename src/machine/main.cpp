// The program entry: bring the console's registers up, start the machine and run it for
// ever. Every ending goes through the process exit and its handler.
#include "machine/startup.h"
#include "machine/z80.h"
#include "platform/console.h"

int main(int, char **) {
    hw_open();
    startup_register_exit_handler();
    startup_prepare();
    if (startup_machine() != 0) return 1;
    cpu_run();
}
