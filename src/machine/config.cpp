// The settings record and its start-up values.
#include "machine/config.h"

#include <cstring>

EmulatorConfig config;

void config_set_defaults() {
    config = EmulatorConfig{};
    config.model = MODEL_6128;
    config.ram_size = 128;
    config.speed = 4;
    config.cpc_speed_limiter = 50;
    config.cpc_view_fps = 0;
    config.cpc_green = 0;
    config.snd_playback_rate = 2;
    config.snd_volume = 80;
    config.psp_cpu_clock = 200;
    config.psp_skip_max_frame = 0;
    config.cpc_render_mode = 0;
    config.cpc_display_border = 1;
    config.psp_explore_disk = 3;
    config.cpc_reset_load_disk = 1;
    config.psp_kbd_skin = -1;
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
