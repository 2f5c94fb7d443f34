// SPDX-License-Identifier: GPL-2.0-or-later
// The settings record with its stored keys and defaults, the program's paths, the machine's
// configuration built from them, and the settings file: the keys of StoredSettings as
// key=value lines, read with the limits applied afterwards. Reading changes the record alone:
// the front end applies it to the machine (model and RAM size only with a reset of its own,
// the handheld's CPU clock on the device the emulation runs on).
#include "media/settings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "media/game_name.h"
#include "media/safe_file.h"

// Holds the one settings record and the one set of paths, and moves values between them, the
// settings file and the machine's configuration. The table setting_keys drives the defaults, the
// reset, loading and saving: each walks it and reaches the record through setting_value or
// set_setting_value. config_set_defaults clears everything, so it has to run before settings_load,
// which overwrites just the keys its file names. machine_config_from_settings then copies a record
// and its paths into a configuration of their own.
StoredSettings settings;

namespace {
// The handheld has no time for a second frame; a desktop does, and its input lag shows.
#ifdef HANDCPC_CONSOLE
constexpr int RUN_AHEAD_DEFAULT = 0;
#else
constexpr int RUN_AHEAD_DEFAULT = 1;
#endif
} // namespace
Paths paths;

// SETTING_KEY_COUNT has to match the number of rows: with fewer, the remaining entries would be
// zeroed and settings_load would compare against a null name.
const SettingKey setting_keys[SETTING_KEY_COUNT] = {
    {"model", &StoredSettings::model, MODEL_6128, true},
    {"ram_size", &StoredSettings::ram_size, 128, true},
    {"speed", &StoredSettings::speed, 4, true},
    {"cpc_speed_limiter", &StoredSettings::cpc_speed_limiter, 50, true},
    {"cpc_view_fps", &StoredSettings::cpc_view_fps, 0, true},
    {"cpc_green", &StoredSettings::cpc_green, 0, true},
    {"snd_playback_rate", &StoredSettings::snd_playback_rate, 2, true},
    {"snd_volume", &StoredSettings::snd_volume, 80, true},
    {"psp_cpu_clock", &StoredSettings::psp_cpu_clock, 200, true},
    {"psp_skip_max_frame", &StoredSettings::psp_skip_max_frame, 0, true},
    {"cpc_render_mode", nullptr, 1, true},
    {"cpc_display_border", &StoredSettings::cpc_display_border, 1, true},
    {"psp_explore_disk", &StoredSettings::psp_explore_disk, 3, true},
    {"cpc_reset_load_disk", &StoredSettings::cpc_reset_load_disk, 1, true},
    {"psp_kbd_skin", &StoredSettings::psp_kbd_skin, -1, false},
    {"rewind_seconds", &StoredSettings::rewind_seconds, 60, true},
    {"run_ahead", &StoredSettings::run_ahead, RUN_AHEAD_DEFAULT, true},
    {"disk_write_back", &StoredSettings::disk_write_back, 1, true},
    {"cpc_screen_view", &StoredSettings::cpc_screen_view, SCREEN_VIEW_320X240, true},
    {"window_scale", &StoredSettings::window_scale, 2, true},
    {"snd_filter", &StoredSettings::snd_filter, SOUND_FILTER_BAND_LIMITED, true},
    {"tape_auto_play", &StoredSettings::tape_auto_play, 1, true},
    {"tape_fast", &StoredSettings::tape_fast, 0, true},
};

// Read whenever a default or a limit is applied, so a change made after config_set_defaults leaves
// the stored view as it was.
int screen_view_default = SCREEN_VIEW_320X240;

namespace {

// The view's default can change at run time, so its row is recognised by its member pointer and
// the table's constant is passed over.
void set_default(const SettingKey &key) {
    set_setting_value(key, key.field == &StoredSettings::cpc_screen_view ? screen_view_default
                                                                         : key.default_value);
}

} // namespace

bool asset_path(char *out, int size, const char *name) {
    const int n = std::snprintf(out, size_t(size), "%s/%s", paths.assets_dir, name);
    // snprintf returns the length the whole path needs without its final zero, so n == size is
    // already one byte too long: a path of 8 characters needs a size of 9.
    if (n > 0 && n < size) return true;
    if (size > 0) out[0] = 0;
    return false;
}

int setting_value(const SettingKey &key) {
    return key.field ? settings.*key.field : settings.cpc_render_mode;
}

// The render mode is one byte, which an int member pointer cannot address, hence the null field.
// The cast keeps the low 8 bits: 258 is stored as 2.
void set_setting_value(const SettingKey &key, int value) {
    if (key.field)
        settings.*key.field = value;
    else
        settings.cpc_render_mode = static_cast<uint8_t>(value);
}

// Rows marked false, and the two fields outside the table, keep their present values.
void config_reset_settings() {
    for (const SettingKey &key : setting_keys)
        if (key.reset) set_default(key);
}

void config_set_defaults() {
    settings = StoredSettings{};
    paths = Paths{};
    // Ignores the reset flag, so psp_kbd_skin gets its -1 here too.
    for (const SettingKey &key : setting_keys)
        set_default(key);
    // Has to follow the loop, which has just stored the table's 1.
    settings.cpc_render_mode = 0; // start-up's settings reset then makes it "fast"
    settings.sound_enabled = true;
    settings.intensity = 10;
    std::strcpy(paths.rom_dir, "./rom");
    std::strcpy(paths.rom_files[7], "amsdos.rom");
    std::strcpy(paths.home_dir, ".");
    std::strcpy(paths.save_dir, "./save");
    std::strcpy(paths.kbd_dir, "./kbd");
    std::strcpy(paths.screenshot_dir, "./scr");
    std::strcpy(paths.assets_dir, ".");
}

// Works from its arguments alone, so a caller can pass an edited copy. Settings that become flags
// count any nonzero value as on.
MachineConfig machine_config_from_settings(const StoredSettings &s, const Paths &p) {
    MachineConfig c;
    c.model = s.model;
    c.ram_kb = s.ram_size;
    std::memcpy(c.rom_dir, p.rom_dir, sizeof c.rom_dir);
    std::memcpy(c.rom_files, p.rom_files, sizeof c.rom_files);
    c.green = s.cpc_green != 0;
    c.intensity = s.intensity;
    c.border = s.cpc_display_border != 0;
    c.screen_view = s.cpc_screen_view;
    c.render_mode = s.cpc_render_mode;
    c.sound_enabled = s.sound_enabled;
    c.sound_rate_index = s.snd_playback_rate;
    c.sound_tick_ratio = s.speed;
    c.volume = s.snd_volume;
    c.sound_filter = s.snd_filter;
    c.disk_write_back = s.disk_write_back != 0;
    c.reset_on_disk_load = s.cpc_reset_load_disk != 0;
    c.disk_startup = s.psp_explore_disk;
    c.tape_auto_play = s.tape_auto_play != 0;
    c.tape_fast = s.tape_fast != 0;
    return c;
}

namespace {

// The casts to unsigned let one comparison catch both ends: -1 turns into a huge number and fails
// the upper limit. The model is settled first because the RAM rule depends on it: 64 KB on a 128
// KB model becomes 128, while 1000 or -1 becomes 576.
void apply_limits() {
    if (static_cast<unsigned>(settings.model) > MODEL_LAST) settings.model = MODEL_6128;
    if (static_cast<unsigned>(settings.ram_size) > 576)
        settings.ram_size = 576;
    else if (model_ram_kb(settings.model) == 128 && settings.ram_size < 128)
        settings.ram_size = 128;
    // Out of range falls back to a fixed value, not to the nearest limit: 40 becomes 4. The rewind
    // length below is clamped instead: 500 becomes MAX_REWIND_SECONDS.
    if (settings.speed < 2 || settings.speed > 32) settings.speed = 4;
    if (settings.intensity < 5 || settings.intensity > 15) settings.intensity = 10;
    if (static_cast<unsigned>(settings.snd_playback_rate) > 4) settings.snd_playback_rate = 3;
    if (settings.rewind_seconds < 0) settings.rewind_seconds = 0;
    if (settings.rewind_seconds > MAX_REWIND_SECONDS) settings.rewind_seconds = MAX_REWIND_SECONDS;
    if (static_cast<unsigned>(settings.run_ahead) > 2) settings.run_ahead = 0;
    if (static_cast<unsigned>(settings.cpc_screen_view) > SCREEN_VIEW_WHOLE)
        settings.cpc_screen_view = screen_view_default;
    if (settings.window_scale < 1 || settings.window_scale > 8) settings.window_scale = 2;
    if (settings.snd_filter != SOUND_FILTER_EXACT) settings.snd_filter = SOUND_FILTER_BAND_LIMITED;
}

} // namespace

int settings_load(const char *path) {
    FILE *f = open_text_capped(path, SETTINGS_FILE_MAX_BYTES, "settings file");
    // Returns before the limits, so the record stays exactly as it was.
    if (!f) return 0;
    char line[TEXT_LINE_SIZE];
    char *text;
    while (next_key_value(f, line, sizeof line, &text)) {
        const int value = parse_int(text);
        for (const SettingKey &key : setting_keys) {
            // Keys match whatever their case, and an unknown key is ignored. If a key appears
            // twice, the later line wins.
            if (strcasecmp(line, key.name) != 0) continue;
            set_setting_value(key, value);
            break;
        }
    }
    std::fclose(f);

    // Waits for the whole file, since a model line may come after the ram_size line it limits.
    apply_limits();
    return 0;
}

int settings_save() {
    char path[PATH_SIZE];
    if (!path_format(path, sizeof path, "%s/set/%s.set", paths.home_dir, game_name)) return 1;
    SafeFile out;
    if (!safe_open(&out, path)) return 1;
    // Writes each row, including those the settings reset leaves alone; sound_enabled and
    // intensity have no row and so are not saved.
    for (const SettingKey &key : setting_keys)
        std::fprintf(out.file, "%s=%d\n", key.name, setting_value(key));
    return safe_close(&out) ? 0 : 1;
}

// Changes the record in memory; the game's file keeps its old values until settings_save.
void settings_reset() {
    config_reset_settings();
}
