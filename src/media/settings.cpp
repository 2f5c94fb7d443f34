// Settings file (being filled in).
#include "media/settings.h"

int settings_load(const char *) {
    return 0;
}
int settings_save() {
    return 1;
}
void settings_reset() {}
