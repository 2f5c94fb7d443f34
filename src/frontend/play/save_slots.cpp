// SPDX-License-Identifier: GPL-2.0-or-later
// The save slots of the current game: which exist, their pictures, saving, loading and
// deleting them; renaming the game rescans them.
#include "frontend/play/save_slots.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A slot's picture takes its snapshot's time (snapshot_save); earlier versions wrote the
// picture just before its snapshot. One clearly newer than the snapshot belongs to a save that
// did not finish, and is not shown with the older snapshot; the margin keeps the pictures of
// saves that wrote the snapshot first.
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

// A slot is a pair, its snapshot and its picture, that a kill at any point leaves old or new
// as a whole. Both are written to temporaries first and given one modification time; the
// snapshot's replaces the old snapshot (the moment the save is made), the picture's then
// replaces the old picture. A save stopped before the first rename leaves the old pair (its
// temporaries are removed at the next start); one stopped between the two leaves the new
// snapshot, the old picture and the new picture's temporary, of the snapshot's time, which
// the next start puts in place (slot_finish_interrupted_saves).
int snapshot_save(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return RESULT_FAILED;
    char path[PATH_SIZE];
    if (!slot_snapshot_path(path, sizeof path, slot)) return RESULT_CANT_WRITE_SNAPSHOT;

    SaveSlot &s = save_slots[slot];
    s.thumbnail = slot_thumbnail[slot];
    timespec stamp{};
    clock_gettime(CLOCK_REALTIME, &stamp);
    SafeCommit commit;
    commit.stamp = &stamp;
    char picture[PATH_SIZE];
    char temp[SAFE_TEMP_SIZE] = "";
    bool pictured = false;
    if (s.thumbnail && cpc_back_buffer && slot_picture_path(picture, sizeof picture, slot) &&
        safe_begin(picture, temp)) {
        pictured = save_thumbnail(s.thumbnail, temp) && safe_prepare(temp, commit);
        if (!pictured) {
            safe_finish(temp, picture, false);
            temp[0] = '\0';
        }
    }
    const int result = snapshot_write_file(path, commit);
    if (result != RESULT_OK) {
        if (temp[0]) safe_finish(temp, picture, false);
        slot_scan();
        return result;
    }
    if (pictured) pictured = safe_finish(temp, picture, true, commit);
    // Without a new picture the old one would be shown with the new snapshot.
    if (!pictured && slot_picture_path(picture, sizeof picture, slot)) std::remove(picture);
    s.used = 1;
    s.has_thumbnail = pictured;
    return RESULT_OK;
}

int slot_finish_interrupted_saves() {
    DIR *dir = opendir(paths.save_dir);
    if (!dir) return 0;
    int finished = 0;
    long seen = 0;
    while (const dirent *entry = readdir(dir)) {
        // A folder of any size is looked at only so far.
        if (++seen > 100000) break;
        char target[PATH_SIZE];
        if (!safe_is_temp_name(entry->d_name) ||
            !safe_temp_target(entry->d_name, target, sizeof target))
            continue;
        const size_t length = std::strlen(target);
        if (length < 9 || std::strncmp(target, "sav_", 4) != 0 ||
            std::strcmp(target + length - 4, ".png") != 0)
            continue;
        char temp[PATH_SIZE], picture[PATH_SIZE], snapshot[PATH_SIZE];
        struct stat made, snap;
        if (!path_format(temp, sizeof temp, "%s/%s", paths.save_dir, entry->d_name) ||
            !path_format(picture, sizeof picture, "%s/%s", paths.save_dir, target) ||
            !path_format(snapshot, sizeof snapshot, "%s/%.*s.snz", paths.save_dir, int(length - 4),
                         target) ||
            lstat(temp, &made) != 0 || !S_ISREG(made.st_mode) || stat(snapshot, &snap) != 0)
            continue;
        // Only the picture of the snapshot that stands: the same time to the nanosecond.
        if (made.st_mtim.tv_sec != snap.st_mtim.tv_sec ||
            made.st_mtim.tv_nsec != snap.st_mtim.tv_nsec)
            continue;
        const int fd = open(temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A save in progress holds its lock.
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (free && std::rename(temp, picture) == 0) ++finished;
        close(fd);
    }
    closedir(dir);
    return finished;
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
