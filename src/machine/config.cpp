// The settings record: its stored keys with their defaults, and its start-up values.
#include "machine/config.h"

#include <cstdio>
#include <cstring>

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
};

int screen_view_default = SCREEN_VIEW_320X240;

namespace {

void set_default(const SettingKey &key) {
    set_setting_value(key, key.field == &StoredSettings::cpc_screen_view ? screen_view_default
                                                                         : key.default_value);
}

} // namespace

bool asset_path(char *out, int size, const char *name) {
    const int n = std::snprintf(out, size_t(size), "%s/%s", paths.assets_dir, name);
    if (n > 0 && n < size) return true;
    if (size > 0) out[0] = 0;
    return false;
}

int setting_value(const SettingKey &key) {
    return key.field ? settings.*key.field : settings.cpc_render_mode;
}

void set_setting_value(const SettingKey &key, int value) {
    if (key.field)
        settings.*key.field = value;
    else
        settings.cpc_render_mode = static_cast<uint8_t>(value);
}

void config_reset_settings() {
    for (const SettingKey &key : setting_keys)
        if (key.reset) set_default(key);
}

void config_set_defaults() {
    settings = StoredSettings{};
    paths = Paths{};
    for (const SettingKey &key : setting_keys)
        set_default(key);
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
