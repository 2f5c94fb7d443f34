// Loading a game: the media loaders put the snapshot or the disk into the machine and name the
// game after its file; here the save slots are rescanned for the new name and the game's own
// files follow. Any other picked file is loaded by its kind.
#include "frontend/play/game_files.h"

#include <cstdio>
#include <cstring>

#include "frontend/input/input.h"
#include "frontend/play/disk_writeback.h"
#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"
#include "frontend/play/save_slots.h"
#include "core/configure.h"
#include "machine/machine.h"
#include "media/cheat.h"
#include "media/disk.h"
#include "media/disk_loader.h"
#include "media/game_name.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "platform/console.h"

void settings_take_effect() {
    machine_configure_live(machine_config_from_settings(settings, paths));
}

int load_settings_file(const char *path) {
    const int result = settings_load(path);
    settings_take_effect();
    change_cpu_clock(settings.psp_cpu_clock);
    return result;
}

namespace {

// The media room names the cheat and settings files itself, with the same paths.
int write_cheats(const char *) {
    return cheat_save();
}

int write_settings(const char *) {
    return settings_save();
}

StoredSettings start_settings;
bool start_settings_kept = false;

int stored_value(const StoredSettings &from, const SettingKey &key) {
    return key.field ? from.*key.field : from.cpc_render_mode;
}

// The settings of a game without a file of its own, as the run started with them (the
// built-in defaults before start-up kept them), with the machine following. The keyboard skin is
// one of them too: the game before may have chosen another.
void settings_defaults() {
    if (!start_settings_kept)
        settings_reset();
    else
        for (const SettingKey &key : setting_keys)
            set_setting_value(key, stored_value(start_settings, key));
    settings_take_effect();
}

void keyboard_defaults() {
    reset_key_maps();
    layer_left_active = false;
    layer_right_active = false;
}

void cheat_defaults() {
    cheat_load("");
}

struct GameFileType {
    char (Paths::*directory)[PATH_SIZE]; // with sub_directory, the file's folder
    const char *sub_directory;
    const char *extension;
    int (*read)(const char *path);
    int (*write)(const char *path);
    // A missing file still means something: the cheats are read (as none) all the same.
    bool read_when_missing;
    // What a game without a file of this kind starts from; a file is read over it.
    void (*defaults)();
};

const GameFileType game_file_types[GAME_FILE_KIND_COUNT] = {
    {&Paths::kbd_dir, "", "kbd", kbd_file_read, kbd_file_write, false, keyboard_defaults},
    {&Paths::home_dir, "/joy", "joy", joy_file_read, joy_file_write, false, joy_file_defaults},
    {&Paths::home_dir, "/cht", "cht", cheat_load, write_cheats, true, cheat_defaults},
    {&Paths::home_dir, "/set", "set", load_settings_file, write_settings, false, settings_defaults},
};

} // namespace

bool game_file_path_of(int kind, const char *game, char *out, size_t size) {
    const GameFileType &type = game_file_types[kind];
    return path_format(out, size, "%s%s/%s.%s", paths.*type.directory, type.sub_directory, game,
                       type.extension);
}

bool game_file_path(int kind, char *out, size_t size) {
    return game_file_path_of(kind, game_name, out, size);
}

int game_file_save(int kind) {
    char path[PATH_SIZE];
    if (!game_file_path(kind, path, sizeof path)) return 1;
    return game_file_types[kind].write(path);
}

void game_file_load(int kind) {
    const GameFileType &type = game_file_types[kind];
    char path[PATH_SIZE];
    if (!game_file_path(kind, path, sizeof path)) {
        if (type.read_when_missing) type.read("");
    } else if (type.read_when_missing || file_exists(path)) {
        type.read(path);
    }
}

void load_game_files() {
    for (int kind = 0; kind < GAME_FILE_KIND_COUNT; ++kind) {
        const GameFileType &type = game_file_types[kind];
        type.defaults();
        char path[PATH_SIZE];
        if ((game_file_path(kind, path, sizeof path) && file_exists(path)) ||
            (game_file_path_of(kind, "default", path, sizeof path) && file_exists(path)))
            type.read(path);
        else if (kind == GAME_FILE_SETTINGS)
            change_cpu_clock(settings.psp_cpu_clock); // the defaults may name another clock
    }
}

void remember_start_settings() {
    start_settings = settings;
    start_settings_kept = true;
}

int reset_on_chosen_model() {
    int result = RESULT_OK;
    if (settings.model != machine_model) result = load_system_rom(settings.model);
    machine_reset();
    return result;
}

int game_reset() {
    const bool was_default = std::strcmp(game_name, "default") == 0;
    rescan_if_no_disk();
    if (!was_default && std::strcmp(game_name, "default") == 0) load_game_files();
    return reset_on_chosen_model();
}

int load_snapshot_file(const char *path, bool from_zip) {
    const int result = load_snapshot_media(path, from_zip);
    slot_scan(); // the game may have a new name
    if (result == RESULT_OK) load_game_files();
    return result;
}

int load_disk_file(const char *path, char drive_letter, bool from_zip) {
    const bool drive_b = drive_letter == 'B' || drive_letter == 'b';
    // The load resets the CPC before the new game's settings are known; it is reset once more
    // when they choose another model than the one it runs.
    const bool resets = !drive_b && settings.cpc_reset_load_disk;
    const int result = load_disk_media(path, drive_letter, from_zip);
    slot_scan();
    if (result == RESULT_OK) disk_writeback_insert(drive_b ? 1 : 0, path, from_zip);
    if (result == RESULT_OK && !drive_b) {
        load_game_files();
        if (resets && settings.model != machine_model) reset_on_chosen_model();
    }
    return result;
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
