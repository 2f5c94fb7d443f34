// SPDX-License-Identifier: GPL-2.0-or-later
// The user's settings and the program's paths, each a record of its own, and the settings file:
// the keys of StoredSettings as key=value lines, one file per game. The machine never reads
// them: the front end builds the machine's configuration from them
// (machine_config_from_settings) and applies it.
#pragma once
#include <cstdint>

#include "machine/config.h"

// What the user chooses: the settings file's keys, and the two choices the settings
// page makes for the run without storing them. Owned by the settings (this room reads and writes
// the file; the menu edits a copy); the front end reads it and builds the machine's configuration
// from it (machine_config_from_settings).
struct StoredSettings {
    int model;
    int ram_size; // KB
    int speed;    // sound tick ratio
    int cpc_speed_limiter;
    int cpc_view_fps;
    int cpc_green;
    int snd_playback_rate;
    int snd_volume;
    int psp_cpu_clock;
    int psp_skip_max_frame;
    uint8_t cpc_render_mode; // 0 ultra, 1 fast, 2 normal
    int cpc_display_border;
    int psp_explore_disk; // 0 manual, 1 load, 2 auto, 3 full
    int cpc_reset_load_disk;
    int psp_kbd_skin;
    int rewind_seconds; // history kept for rewinding, 0: none (no cost at all)
    int run_ahead;      // frames the picture shows ahead of the machine, 0-2
    // What the CPC writes to a disk goes back to the disk's file (0: it stays in memory).
    int disk_write_back;
    int cpc_screen_view; // SCREEN_VIEW_*
    int window_scale;    // a desktop window's first size: the picture times this
    int snd_filter;      // SOUND_FILTER_BAND_LIMITED or SOUND_FILTER_EXACT
    int tape_auto_play;  // the deck plays when the motor turns on ("Tape: auto play")
    int tape_fast;       // while the tape moves, unthrottled and silent ("Fast tape")

    // Not stored.
    bool sound_enabled;
    int intensity; // colour brightness in tenths
};

extern StoredSettings settings;

// The view's default: the program on a desktop sets SCREEN_VIEW_WHOLE before start-up.
extern int screen_view_default;

// Where the program finds and keeps its files: set at start-up from the home directory, read
// by every room that opens a file (the ROMs for the machine, the rest for media and the front
// end).
struct Paths {
    char rom_dir[PATH_SIZE];
    char rom_files[16][PATH_SIZE]; // expansion ROM file names by slot; empty where none
    char home_dir[PATH_SIZE];
    char save_dir[PATH_SIZE];
    char kbd_dir[PATH_SIZE];
    char screenshot_dir[PATH_SIZE];
    // The installation's interface images, keyboard skins and help text.
    char assets_dir[PATH_SIZE];
};

extern Paths paths;

// "<assets_dir>/<name>" into out; false when it does not fit (out is then empty).
bool asset_path(char *out, int size, const char *name);

// The stored settings in the order the settings file holds them: key, field (null for
// cpc_render_mode, which is one byte), default, and whether the settings reset puts the default
// back.
struct SettingKey {
    const char *name;
    int StoredSettings::*field;
    int default_value;
    bool reset;
};
constexpr int SETTING_KEY_COUNT = 23;
// The longest rewind history the settings take, in seconds.
constexpr int MAX_REWIND_SECONDS = 120;
extern const SettingKey setting_keys[SETTING_KEY_COUNT];

// Start-up defaults: directories, ROM names, the stored settings' defaults (the render mode
// "ultra" until start-up's settings reset makes it "fast") and the values no file holds.
void config_set_defaults();
// Puts back the defaults of the stored settings that the settings reset restores.
void config_reset_settings();
// The stored value of a setting.
int setting_value(const SettingKey &key);
void set_setting_value(const SettingKey &key, int value);

// The machine's configuration the settings and the paths describe: the model, RAM size, ROM
// directory and slots, the picture and the sound as the settings choose them, and the disks'
// behaviour. Values out of range are passed on as they are: the chips fold them as before.
MachineConfig machine_config_from_settings(const StoredSettings &settings, const Paths &paths);

// Reads a settings file if it exists and applies the limits. Nothing of the machine changes:
// the caller builds the configuration from the settings and applies it, and programs the CPU
// clock left in settings.psp_cpu_clock. Always 0; a missing file changes nothing.
// A settings file larger than SETTINGS_FILE_MAX_BYTES (some forty times what it holds) is
// not read, and stderr says so.
constexpr long long SETTINGS_FILE_MAX_BYTES = 64 * 1024;
int settings_load(const char *path);
// Writes the current game's settings file "%s/set/%s.set". 0, or 1 when it cannot be written.
int settings_save();
// Puts the default settings back (the caller applies them, as after settings_load).
void settings_reset();
