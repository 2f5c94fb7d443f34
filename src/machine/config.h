// The one record of settings, directories and run-time values that the whole emulator
// shares. Each area keeps its fields in its own section; add a field to the section of the
// module that owns it.
#pragma once
#include <cstdint>

enum : int { MODEL_464 = 0, MODEL_664 = 1, MODEL_6128 = 2 };

// Result codes shared by every loader and writer.
enum : int {
    RESULT_OK = 0,
    RESULT_FAILED = 1,
    RESULT_NO_MEMORY = 9,
    RESULT_NO_SYSTEM_ROM = 10,
    RESULT_CANT_OPEN = 13,
    RESULT_NOT_SNAPSHOT = 17,
    RESULT_EMPTY_DUMP = 18,
    RESULT_UNKNOWN_MODEL = 19,
    RESULT_CANT_WRITE_SNAPSHOT = 20,
    RESULT_BAD_DISK = 21,
    RESULT_BAD_SIDES = 22,
    RESULT_TOO_MANY_SECTORS = 23,
    RESULT_CANT_WRITE_DISK = 24,
};

constexpr int PATH_SIZE = 256;

struct Cheat {
    uint8_t status; // 0 empty, 1 active, anything else present but inactive
    uint16_t address;
    uint8_t value;
    char name[25];
};

struct EmulatorConfig {
    // Stored settings (the settings file's fifteen keys).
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

    // Machine.
    bool sound_enabled;
    int intensity; // colour brightness in tenths
    int screen_width, screen_height, screen_depth;
    int fdc_max_track_bytes; // largest track a FORMAT may build

    // Directories and ROM names.
    char rom_dir[PATH_SIZE];
    char rom_files[16][PATH_SIZE];
    char home_dir[PATH_SIZE];
    char save_dir[PATH_SIZE];
    char kbd_dir[PATH_SIZE];
    char screenshot_dir[PATH_SIZE];

    // Frame pacing.
    int skip_counter;
    int frames_per_second;

    // Cheats.
    Cheat cheat_table[10];
};

extern EmulatorConfig config;

// The fifteen stored settings in the order the settings file holds them: key, field (null for
// cpc_render_mode, which is one byte), default, and whether the settings reset puts the default
// back.
struct SettingKey {
    const char *name;
    int EmulatorConfig::*field;
    int default_value;
    bool reset;
};
constexpr int SETTING_KEY_COUNT = 15;
extern const SettingKey setting_keys[SETTING_KEY_COUNT];

// Start-up defaults: directories, ROM names, the stored settings' defaults (the render mode
// "ultra" until start-up's settings reset makes it "fast") and the values no file holds.
void config_set_defaults();
// Puts back the defaults of the stored settings that the settings reset restores.
void config_reset_settings();
// The stored value of a setting.
int setting_value(const SettingKey &key);
void set_setting_value(const SettingKey &key, int value);
