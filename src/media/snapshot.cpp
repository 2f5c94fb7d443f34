// Snapshots and save slots (being filled in).
#include "media/snapshot.h"

#include <cstring>

char game_name[GAME_NAME_SIZE] = "default";
SaveSlot save_slots[SLOT_COUNT];
int current_slot = 0;
bool comment_exists = false;

void set_game_name(const char *) {}
void slot_scan() {}
void rescan_if_no_disk() {}
void snapshot_build_header(uint8_t header[SNAPSHOT_HEADER_SIZE]) {
    std::memset(header, 0, SNAPSHOT_HEADER_SIZE);
}
int snapshot_write_file(const char *) {
    return RESULT_CANT_WRITE_SNAPSHOT;
}
int snapshot_save(int) {
    return RESULT_CANT_WRITE_SNAPSHOT;
}
int snapshot_load(const char *) {
    return RESULT_CANT_OPEN;
}
int snapshot_load_memory(const uint8_t *, size_t) {
    return RESULT_NOT_SNAPSHOT;
}
int snapshot_restore(const uint8_t *) {
    return RESULT_OK;
}
int slot_load(int) {
    return RESULT_FAILED;
}
int slot_delete(int) {
    return RESULT_FAILED;
}
bool slot_snapshot_path(char *out, size_t, int) {
    out[0] = '\0';
    return false;
}
bool slot_picture_path(char *out, size_t, int) {
    out[0] = '\0';
    return false;
}
