// Joystick settings files (being filled in).
#include "frontend/joy_file.h"

int joy_file_write(const char *) {
    return 1;
}
int joy_file_read(const char *) {
    return 1;
}
int joy_save_game() {
    return 1;
}
void joy_load_game() {}
void joystick_reset() {}
