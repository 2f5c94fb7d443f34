// Loading files by kind (being filled in).
#include "media/loader.h"

const FileKindEntry file_kinds[FILE_KIND_COUNT] = {
    {".sna", FILE_KIND_SNAPSHOT}, {".snz", FILE_KIND_SNAPSHOT}, {".dsk", FILE_KIND_DISK},
    {".dsz", FILE_KIND_DISK},     {".kbd", FILE_KIND_KEYBOARD}, {".joy", FILE_KIND_JOYSTICK},
    {".cht", FILE_KIND_CHEAT},    {".zip", FILE_KIND_ZIP},      {".set", FILE_KIND_SETTINGS},
};

const char *const purpose_start_dirs[8] = {nullptr, "/snap/", "/disk/", "/kbd/",
                                           "/joy/", "/cht/",  nullptr,  "/set/"};

int file_kind(const char *) {
    return FILE_KIND_NONE;
}
int load_snapshot_file(const char *, bool) {
    return 1;
}
int load_picked_file(int, char, const char *path) {
    return path ? 1 : 0;
}
void load_game_files() {}
