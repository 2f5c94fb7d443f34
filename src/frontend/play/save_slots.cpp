// The save slots of the current game: which exist, their pictures, saving, loading and
// deleting them; renaming the game rescans them.
#include "frontend/play/save_slots.h"

#include <cstdio>
#include <sys/stat.h>

#include "media/settings.h"
#include "media/disk.h"
#include "media/safe_file.h"
#include "media/snapshot.h"

SaveSlot save_slots[SLOT_COUNT];
int current_slot = 0;
bool comment_exists = false;

namespace {

struct stat file_stat(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0) st.st_mode = 0;
    return st;
}

// A slot's picture is written just before its snapshot. One clearly newer than the snapshot
// belongs to a save that did not finish, and is not shown with the older snapshot; the margin
// keeps the pictures of saves that wrote the snapshot first.
bool picture_goes_with(const struct stat &picture, const struct stat &snapshot) {
    if (!S_ISREG(picture.st_mode)) return false;
    constexpr long long MARGIN_NS = 2000000000LL;
    const auto ns = [](const struct stat &st) {
        return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    };
    return ns(picture) <= ns(snapshot) + MARGIN_NS;
}

} // namespace

bool slot_snapshot_path(char *out, size_t size, int slot) {
    return path_format(out, size, "%s/sav_%s_%d.snz", paths.save_dir, game_name, slot);
}

bool slot_picture_path(char *out, size_t size, int slot) {
    return path_format(out, size, "%s/sav_%s_%d.png", paths.save_dir, game_name, slot);
}

void slot_scan() {
    char path[PATH_SIZE];
    for (int i = 0; i < SLOT_COUNT; ++i) {
        SaveSlot &s = save_slots[i];
        s.thumbnail = slot_thumbnail[i];
        s.used = 0;
        s.has_thumbnail = 0;
        if (!slot_snapshot_path(path, sizeof path, i) || !file_exists(path)) continue;
        s.used = 1;
        const struct stat snapshot = file_stat(path);
        if (s.thumbnail && slot_picture_path(path, sizeof path, i) &&
            picture_goes_with(file_stat(path), snapshot) &&
            png_load_into_surface(s.thumbnail, path))
            s.has_thumbnail = 1;
    }
    comment_exists = path_format(path, sizeof path, "%s/txt/%s.txt", paths.home_dir, game_name) &&
                     file_exists(path);
}

void set_game_name(const char *path) {
    game_name_from_file(path);
    slot_scan();
}

void rescan_if_no_disk() {
    if (drive_a.tracks == 0) set_game_name("");
}

int snapshot_save(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return RESULT_FAILED;
    char path[PATH_SIZE];
    if (!slot_snapshot_path(path, sizeof path, slot)) return RESULT_CANT_WRITE_SNAPSHOT;

    // The picture goes first and the snapshot after it: a save cut off between the two leaves
    // a picture newer than its snapshot, which the slot scan does not show with it.
    SaveSlot &s = save_slots[slot];
    s.thumbnail = slot_thumbnail[slot];
    char picture[PATH_SIZE];
    char temp[SAFE_TEMP_SIZE];
    bool pictured = false;
    if (s.thumbnail && cpc_back_buffer && slot_picture_path(picture, sizeof picture, slot) &&
        safe_begin(picture, temp)) {
        const bool written = save_thumbnail(s.thumbnail, temp);
        pictured = safe_finish(temp, picture, written);
    }
    const int result = snapshot_write_file(path);
    if (result != RESULT_OK) {
        slot_scan();
        return result;
    }
    // Without a new picture the old one would be shown with the new snapshot.
    if (!pictured && slot_picture_path(picture, sizeof picture, slot)) std::remove(picture);
    s.used = 1;
    s.has_thumbnail = pictured;
    return RESULT_OK;
}

int slot_load(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return RESULT_FAILED;
    char path[PATH_SIZE];
    if (!slot_snapshot_path(path, sizeof path, slot)) return RESULT_CANT_OPEN;
    return snapshot_load(path);
}

int slot_delete(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return RESULT_FAILED;
    char path[PATH_SIZE];
    if (!slot_snapshot_path(path, sizeof path, slot)) return RESULT_FAILED;
    int removed = std::remove(path);
    if (removed != 0) return removed;
    save_slots[slot].used = 0;
    save_slots[slot].has_thumbnail = 0;
    if (slot_picture_path(path, sizeof path, slot) && file_exists(path)) std::remove(path);
    return RESULT_OK;
}
