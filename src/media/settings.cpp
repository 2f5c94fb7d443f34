// The settings file: the keys of StoredSettings as key=value lines. Reading applies
// the limits afterwards and the settings' side effects on colours and render target; model
// and RAM size change only in the configuration (the menu or the next start rebuilds the
// machine), and the handheld's CPU clock only in the record: it belongs to the device the
// emulation runs on, which the front end programs.
#include "media/settings.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "machine/config.h"
#include "media/safe_file.h"
#include "media/game_name.h"
#include "video/palette.h"
#include "video/renderer.h"

namespace {

void apply_limits() {
    if (static_cast<unsigned>(settings.model) > 2) settings.model = MODEL_6128;
    if (static_cast<unsigned>(settings.ram_size) > 576)
        settings.ram_size = 576;
    else if (settings.model == MODEL_6128 && settings.ram_size < 128)
        settings.ram_size = 128;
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
    const int green_before = settings.cpc_green;
    FILE *f = open_regular(path, "r");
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
            if (key.field == &StoredSettings::cpc_green)
                green = value;
            else
                set_setting_value(key, value);
            break;
        }
    }
    std::fclose(f);

    apply_limits();
    if (green != green_before) {
        settings.cpc_green = green;
        build_colours();
    }
    set_render_mode(settings.cpc_render_mode);
    return 0;
}

int settings_save() {
    char path[PATH_SIZE];
    if (!path_format(path, sizeof path, "%s/set/%s.set", paths.home_dir, game_name)) return 1;
    SafeFile out;
    if (!safe_open(&out, path)) return 1;
    for (const SettingKey &key : setting_keys)
        std::fprintf(out.file, "%s=%d\n", key.name, setting_value(key));
    return safe_close(&out) ? 0 : 1;
}

void settings_reset() {
    const bool green = settings.cpc_green;
    config_reset_settings();
    if (green) build_colours();
    set_render_mode(settings.cpc_render_mode);
}
