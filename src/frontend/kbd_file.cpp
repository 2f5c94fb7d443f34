// Keyboard mapping files (being filled in).
#include "frontend/kbd_file.h"

int kbd_file_write(const char *) {
    return 1;
}
int kbd_file_read(const char *) {
    return 1;
}
int kbd_save_game() {
    return 1;
}
void kbd_load_game() {}
