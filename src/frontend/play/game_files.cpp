// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a game: the media loaders put the snapshot or the disk into the machine and name the
// game after its file; here the save slots are rescanned for the new name and the game's own
// files follow. Any other picked file is loaded by its kind.
#include "frontend/play/game_files.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/content.h"
#include "frontend/input/input.h"
#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"
#include "frontend/play/save_slots.h"
#include "core/configure.h"
#include "media/cheat.h"
#include "media/disk.h"
#include "media/game_name.h"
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
    return core_reset_on_model(settings.model);
}

int game_reset() {
    const bool was_default = std::strcmp(game_name, "default") == 0;
    rescan_if_no_disk();
    if (!was_default && std::strcmp(game_name, "default") == 0) load_game_files();
    return reset_on_chosen_model();
}

namespace {

// What follows a game's load in the front end: the slots of the new name, and after a snapshot
// or a disk in drive A the new game's files, with a reset on the model they choose when the
// load reset the CPC on another.
int after_game_load(int result, ContentLoader loader, bool drive_b, bool resets) {
    slot_scan(); // the game may have a new name
    if (result != RESULT_OK || (loader == LOADER_DISK && drive_b)) return result;
    load_game_files();
    if (loader == LOADER_DISK && resets && settings.model != core_model()) reset_on_chosen_model();
    return result;
}

bool is_drive_b(char drive_letter) {
    return drive_letter == 'B' || drive_letter == 'b';
}

} // namespace

int load_snapshot_file(const char *path, bool from_zip) {
    return after_game_load(core_load_snapshot(path, from_zip), LOADER_SNAPSHOT, false, false);
}

int load_disk_file(const char *path, char drive_letter, bool from_zip) {
    const bool drive_b = is_drive_b(drive_letter);
    // The load resets the CPC before the new game's settings are known; it is reset once more
    // when they choose another model than the one it runs.
    const bool resets = !drive_b && settings.cpc_reset_load_disk;
    return after_game_load(core_insert_disk(path, drive_b ? 1 : 0, from_zip), LOADER_DISK, drive_b,
                           resets);
}

int load_game_content(const char *path, char drive, int purpose, ContentLoader *opened) {
    const bool drive_b = is_drive_b(drive);
    const bool resets = settings.cpc_reset_load_disk;
    CoreOpened what;
    const int result = core_open(path, drive_b ? 1 : 0, purpose, &what);
    if (opened) *opened = what.loader;
    if (what.loader == LOADER_NONE) return result;
    // A cartridge makes the machine a Plus: a reset keeps it one.
    if (what.loader == LOADER_CARTRIDGE && result == RESULT_OK) settings.model = core_model();
    // A playlist's image goes into drive A whatever the drive asked.
    const bool into_b = drive_b && what.row && what.row->loader == LOADER_DISK;
    return after_game_load(result, what.loader, into_b, resets && !into_b);
}

int load_picked_file(int purpose, char drive, const char *path) {
    if (!path) return 0;
    if (!file_exists(path)) return -1;
    const ContentRow *row = content_row(path);
    int result = 0;
    switch (row ? row->loader : LOADER_NONE) {
    case LOADER_KEYBOARD_MAP: result = kbd_file_read(path); break;
    case LOADER_JOYSTICK_MAP: result = joy_file_read(path); break;
    case LOADER_CHEATS: result = cheat_load(path); break;
    case LOADER_SETTINGS: result = load_settings_file(path); break;
    case LOADER_ZIP:
        // A zip holds nothing the purpose loads.
        if (!content_purpose_takes_zip(purpose)) break;
        result = load_game_content(path, drive, purpose);
        break;
    case LOADER_DISK:
    case LOADER_SNAPSHOT:
    case LOADER_PLAYLIST:
    case LOADER_TAPE: result = load_game_content(path, drive, PURPOSE_NONE); break;
    case LOADER_CARTRIDGE: result = load_game_content(path, drive, PURPOSE_NONE); break;
    case LOADER_NONE: break;
    }
    return result != 0 ? -1 : 1;
}
