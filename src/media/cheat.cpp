// Cheat file and RAM pokes (being filled in).
#include "media/cheat.h"

int cheat_load(const char *) {
    return 0;
}
int cheat_save() {
    return 1;
}
void cheat_apply() {}
