// The settings file: fifteen keys of EmulatorConfig as key=value lines. Reading applies
// the limits afterwards and the settings' side effects on colours, render target and the
// handheld's CPU clock; model and RAM size change only in the configuration (the menu or the
// next start rebuilds the machine).
#include "media/settings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "machine/config.h"
#include "media/safe_file.h"
#include "media/game_name.h"
#include "platform/console.h"
#include "video/palette.h"
#include "video/renderer.h"

namespace {

struct SettingKey {
    const char *name;
    int EmulatorConfig::*field; // nullptr: cpc_render_mode, which is one byte
};

// In the order the writer writes them.
const SettingKey setting_keys[] = {
    {"model", &EmulatorConfig::model},
    {"ram_size", &EmulatorConfig::ram_size},
    {"speed", &EmulatorConfig::speed},
    {"cpc_speed_limiter", &EmulatorConfig::cpc_speed_limiter},
    {"cpc_view_fps", &EmulatorConfig::cpc_view_fps},
    {"cpc_green", &EmulatorConfig::cpc_green},
    {"snd_playback_rate", &EmulatorConfig::snd_playback_rate},
    {"snd_volume", &EmulatorConfig::snd_volume},
    {"psp_cpu_clock", &EmulatorConfig::psp_cpu_clock},
    {"psp_skip_max_frame", &EmulatorConfig::psp_skip_max_frame},
    {"cpc_render_mode", nullptr},
    {"cpc_display_border", &EmulatorConfig::cpc_display_border},
    {"psp_explore_disk", &EmulatorConfig::psp_explore_disk},
    {"cpc_reset_load_disk", &EmulatorConfig::cpc_reset_load_disk},
    {"psp_kbd_skin", &EmulatorConfig::psp_kbd_skin},
};

void apply_limits() {
    if (static_cast<unsigned>(config.model) > 2) config.model = MODEL_6128;
    if (static_cast<unsigned>(config.ram_size) > 576)
        config.ram_size = 576;
    else if (config.model == MODEL_6128 && config.ram_size < 128)
        config.ram_size = 128;
    if (config.speed < 2 || config.speed > 32) config.speed = 4;
    if (config.intensity < 5 || config.intensity > 15) config.intensity = 10;
    if (static_cast<unsigned>(config.snd_playback_rate) > 4) config.snd_playback_rate = 3;
}

} // namespace

int settings_load(const char *path) {
    const int green_before = config.cpc_green;
    FILE *f = std::fopen(path, "r");
    if (!f) return 0;
    // The green monitor switch is applied at the end, once, so that the colours are rebuilt
    // only when it really changes.
    int green = green_before;
    char line[TEXT_LINE_SIZE];
    char *text;
    while (next_key_value(f, line, sizeof line, &text)) {
        const int value = parse_int(text);
        for (const SettingKey &key : setting_keys) {
            if (strcasecmp(line, key.name) != 0) continue;
            if (key.field == &EmulatorConfig::cpc_green)
                green = value;
            else if (key.field)
                config.*key.field = value;
            else
                config.cpc_render_mode = static_cast<uint8_t>(value);
            break;
        }
    }
    std::fclose(f);

    apply_limits();
    if (green != green_before) {
        config.cpc_green = green;
        build_colours();
    }
    set_render_mode(config.cpc_render_mode);
    change_cpu_clock(config.psp_cpu_clock);
    return 0;
}

int settings_save() {
    char path[PATH_SIZE];
    if (!path_format(path, sizeof path, "%s/set/%s.set", config.home_dir, game_name)) return 1;
    SafeFile out;
    if (!safe_open(&out, path)) return 1;
    for (const SettingKey &key : setting_keys) {
        const int value = key.field ? config.*key.field : config.cpc_render_mode;
        std::fprintf(out.file, "%s=%d\n", key.name, value);
    }
    return safe_close(&out) ? 0 : 1;
}

void settings_reset() {
    config.model = MODEL_6128;
    config.ram_size = 128;
    config.speed = 4;
    config.cpc_speed_limiter = 50;
    config.cpc_view_fps = 0;
    if (config.cpc_green) {
        config.cpc_green = 0;
        build_colours();
    }
    config.snd_playback_rate = 2;
    config.snd_volume = 80;
    config.psp_explore_disk = 3;
    set_render_mode(RENDER_FAST);
    config.psp_cpu_clock = 200;
    config.psp_skip_max_frame = 0;
    config.cpc_display_border = 1;
    config.cpc_reset_load_disk = 1;
    change_cpu_clock(200);
}
