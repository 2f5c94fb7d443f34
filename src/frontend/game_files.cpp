// Loading a game: the media loaders put the snapshot or the disk into the machine and name the
// game after its file; here the save slots are rescanned for the new name and the game's own
// files follow. Any other picked file is loaded by its kind.
#include "frontend/game_files.h"

#include <cstdio>

#include "frontend/file_requester.h"
#include "frontend/joy_file.h"
#include "frontend/kbd_file.h"
#include "frontend/save_slots.h"
#include "machine/config.h"
#include "media/cheat.h"
#include "media/disk_loader.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "platform/console.h"

int load_settings_file(const char *path) {
    const int result = settings_load(path);
    change_cpu_clock(config.psp_cpu_clock);
    return result;
}

void load_game_files() {
    kbd_load_game();
    joy_load_game();
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "%s/cht/%s.cht", config.home_dir, game_name))
        cheat_load(path);
    else
        cheat_load("");
    if (path_format(path, sizeof path, "%s/set/%s.set", config.home_dir, game_name))
        load_settings_file(path);
}

int load_snapshot_file(const char *path, bool from_zip) {
    const int result = load_snapshot_media(path, from_zip);
    slot_scan(); // the game may have a new name
    if (result == RESULT_OK) load_game_files();
    return result;
}

int load_disk_file(const char *path, char drive_letter, bool from_zip) {
    const int result = load_disk_media(path, drive_letter, from_zip);
    slot_scan();
    const bool drive_b = drive_letter == 'B' || drive_letter == 'b';
    if (result == RESULT_OK && !drive_b) load_game_files();
    return result;
}

namespace {

// The requester's directory of each purpose, kept for the run; empty until first used.
char requester_directories[8][PATH_SIZE];

} // namespace

const char *requester_directory(int purpose) {
    if (purpose < 0 || purpose >= 8 || !purpose_start_dirs[purpose]) purpose = PURPOSE_DISK;
    char *directory = requester_directories[purpose];
    if (!directory[0] &&
        !path_format(directory, PATH_SIZE, "%s%s", config.home_dir, purpose_start_dirs[purpose]))
        std::snprintf(directory, PATH_SIZE, "./");
    return directory;
}

int load_picked_file(int purpose, char drive) {
    if (purpose < 0 || purpose >= 8 || !purpose_start_dirs[purpose]) purpose = PURPOSE_DISK;
    requester_directory(purpose);
    char path[PATH_SIZE];
    if (!file_requester(purpose, requester_directories[purpose], path, sizeof path)) return 0;
    return load_picked_file(purpose, drive, path);
}

int load_picked_file(int purpose, char drive, const char *path) {
    if (!path) return 0;
    if (!file_exists(path)) return -1;
    int result = 0;
    switch (file_kind(path)) {
    case FILE_KIND_SNAPSHOT: result = load_snapshot_file(path, false); break;
    case FILE_KIND_DISK: result = load_disk_file(path, drive, false); break;
    case FILE_KIND_KEYBOARD: result = kbd_file_read(path); break;
    case FILE_KIND_JOYSTICK: result = joy_file_read(path); break;
    case FILE_KIND_CHEAT: result = cheat_load(path); break;
    case FILE_KIND_SETTINGS: result = load_settings_file(path); break;
    case FILE_KIND_ZIP:
        if (purpose == PURPOSE_SNAPSHOT)
            result = load_snapshot_file(path, true);
        else if (purpose == PURPOSE_DISK)
            result = load_disk_file(path, drive, true);
        break;
    default: break;
    }
    return result != 0 ? -1 : 1;
}
