// The disk's CP/M directory, the run table and the automatic start.
#include "media/explorer.h"

DiskDirectory disk_directory;
bool directory_garbled;
int (*explorer_screen)();

int read_disk_directory(const char *) {
    disk_directory.count = 0;
    return -1;
}
int autorun_scan(const char *path) {
    directory_garbled = false;
    return read_disk_directory(path);
}
int run_table_load(const char *) {
    return 1;
}
const char *run_table_find(const char *) {
    return nullptr;
}
int autorun_start() {
    return 0;
}
int autorun_start_mode(int) {
    return 0;
}
int disk_explorer() {
    return 0;
}
void type_menu_command(int) {}
