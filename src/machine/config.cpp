// The settings record: its stored keys with their defaults, and its start-up values.
#include "machine/config.h"

#include <cstring>

EmulatorConfig config;

const SettingKey setting_keys[SETTING_KEY_COUNT] = {
    {"model", &EmulatorConfig::model, MODEL_6128, true},
    {"ram_size", &EmulatorConfig::ram_size, 128, true},
    {"speed", &EmulatorConfig::speed, 4, true},
    {"cpc_speed_limiter", &EmulatorConfig::cpc_speed_limiter, 50, true},
    {"cpc_view_fps", &EmulatorConfig::cpc_view_fps, 0, true},
    {"cpc_green", &EmulatorConfig::cpc_green, 0, true},
    {"snd_playback_rate", &EmulatorConfig::snd_playback_rate, 2, true},
    {"snd_volume", &EmulatorConfig::snd_volume, 80, true},
    {"psp_cpu_clock", &EmulatorConfig::psp_cpu_clock, 200, true},
    {"psp_skip_max_frame", &EmulatorConfig::psp_skip_max_frame, 0, true},
    {"cpc_render_mode", nullptr, 1, true},
    {"cpc_display_border", &EmulatorConfig::cpc_display_border, 1, true},
    {"psp_explore_disk", &EmulatorConfig::psp_explore_disk, 3, true},
    {"cpc_reset_load_disk", &EmulatorConfig::cpc_reset_load_disk, 1, true},
    {"psp_kbd_skin", &EmulatorConfig::psp_kbd_skin, -1, false},
};

int setting_value(const SettingKey &key) {
    return key.field ? config.*key.field : config.cpc_render_mode;
}

void set_setting_value(const SettingKey &key, int value) {
    if (key.field)
        config.*key.field = value;
    else
        config.cpc_render_mode = static_cast<uint8_t>(value);
}

void config_reset_settings() {
    for (const SettingKey &key : setting_keys)
        if (key.reset) set_setting_value(key, key.default_value);
}

void config_set_defaults() {
    config = EmulatorConfig{};
    for (const SettingKey &key : setting_keys)
        set_setting_value(key, key.default_value);
    config.cpc_render_mode = 0; // start-up's settings reset then makes it "fast"
    config.sound_enabled = true;
    config.intensity = 10;
    config.screen_width = 320;
    config.screen_height = 240;
    config.screen_depth = 16;
    config.fdc_max_track_bytes = 5990;
    std::strcpy(config.rom_dir, "./rom");
    std::strcpy(config.rom_files[7], "amsdos.rom");
    std::strcpy(config.home_dir, ".");
    std::strcpy(config.save_dir, "./save");
    std::strcpy(config.kbd_dir, "./kbd");
    std::strcpy(config.screenshot_dir, "./scr");
}
