// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: keys, limits, the machine following a file the front end loads, the
// writer and the defaults.
#include "snapshot/media_fixture.h"

#include <string>

#include "frontend/play/game_files.h"
#include "media/settings.h"
#include "platform/console.h"
#include "sound/sound.h"
#include "video/palette.h"

namespace {

using SettingsTest = MediaTest;

// The handheld runs no frame ahead by default, a desktop one.
#ifdef HANDCPC_CONSOLE
constexpr int RUN_AHEAD = 0;
#else
constexpr int RUN_AHEAD = 1;
#endif

TEST_F(SettingsTest, UpperCaseGreenSwitchesColoursAndNothingElse) {
    build_colours();
    const uint32_t colour = colour_words[2]; // bright blue
    EXPECT_EQ(settings.cpc_green, 0);
    EXPECT_EQ(settings.cpc_render_mode, 0); // the start-up value, not the default 1
    write_file(path("set/g.set"), "CPC_GREEN=1\n");
    const StoredSettings before = settings;
    ASSERT_EQ(load_settings_file(path("set/g.set").c_str()), 0);
    EXPECT_EQ(settings.cpc_green, 1);
    EXPECT_TRUE(machine_config.green);
    EXPECT_NE(colour_words[2], colour);
    EXPECT_EQ(settings.model, before.model);
    EXPECT_EQ(settings.ram_size, before.ram_size);
    EXPECT_EQ(settings.speed, before.speed);
    EXPECT_EQ(settings.snd_volume, before.snd_volume);
    EXPECT_EQ(settings.psp_kbd_skin, before.psp_kbd_skin);
    EXPECT_EQ(settings.cpc_render_mode, before.cpc_render_mode);
}

TEST_F(SettingsTest, LimitsInTheirOrder) {
    struct Case {
        const char *text;
        int model, ram_size, speed, rate, intensity;
    } cases[] = {
        {"ram_size=64\n", 2, 128, 4, 2, 10},
        {"ram_size=64\nmodel=0\n", 0, 64, 4, 2, 10},
        {"model=7\nram_size=64\n", 2, 128, 4, 2, 10},
        {"ram_size=1000\nmodel=7\nspeed=1\nsnd_playback_rate=9\n", 2, 576, 4, 3, 10},
        {"ram_size=-5\n", 2, 576, 4, 2, 10},
        {"speed=32\nsnd_playback_rate=4\n", 2, 128, 32, 4, 10},
        {"speed=33\nsnd_playback_rate=-1\n", 2, 128, 4, 3, 10},
        {"speed = 10\n", 2, 128, 4, 2, 10},
        {"#speed=10\nspeed\nspeed=8\r\nspeed=12\n", 2, 128, 12, 2, 10},
        {"model=1\nram_size=100\n", 1, 100, 4, 2, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        config_set_defaults();
        settings.intensity = 3; // the one limit on a field the file does not hold
        write_file(path("set/l.set"), c.text);
        settings_load(path("set/l.set").c_str());
        EXPECT_EQ(settings.model, c.model);
        EXPECT_EQ(settings.ram_size, c.ram_size);
        EXPECT_EQ(settings.speed, c.speed);
        EXPECT_EQ(settings.snd_playback_rate, c.rate);
        EXPECT_EQ(settings.intensity, c.intensity);
    }
}

// The sound filter is "exact" only when the file says so; anything else is band-limited.
TEST_F(SettingsTest, SoundFilterKeepsExactOnlyWhenAskedFor) {
    const std::pair<const char *, int> cases[] = {
        {"snd_filter=0\n", SOUND_FILTER_EXACT},
        {"snd_filter=1\n", SOUND_FILTER_BAND_LIMITED},
        {"snd_filter=2\n", SOUND_FILTER_BAND_LIMITED},
        {"snd_filter=-1\n", SOUND_FILTER_BAND_LIMITED},
        {"speed=8\n", SOUND_FILTER_BAND_LIMITED}, // an older file without the key
    };
    for (const auto &[text, filter] : cases) {
        SCOPED_TRACE(text);
        config_set_defaults();
        write_file(path("set/f.set"), text);
        settings_load(path("set/f.set").c_str());
        EXPECT_EQ(settings.snd_filter, filter);
    }
}

TEST_F(SettingsTest, MissingFileChangesNothing) {
    settings.speed = 99;
    settings.intensity = 3;
    EXPECT_EQ(settings_load(path("set/none.set").c_str()), 0);
    EXPECT_EQ(settings.speed, 99);
    EXPECT_EQ(settings.intensity, 3);
}

// A game's file that names another tick ratio and volume is heard as it says at once, not
// only from the next start (the settings page, seeing them as set, would not apply them).
TEST_F(SettingsTest, AGamesSoundSettingsTakeEffectWhenItsFileIsLoaded) {
    settings_take_effect();
    sound_init();
    const uint64_t period = sample_timing.sample_period;
    const int32_t level = level_left[0][31];
    write_file(path("set/s.set"), "speed=8\nsnd_volume=40\n");
    ASSERT_EQ(load_settings_file(path("set/s.set").c_str()), 0);
    EXPECT_EQ(machine_config.sound_tick_ratio, 8);
    EXPECT_GT(sample_timing.sample_period, period);
    EXPECT_LT(level_left[0][31], level);
}

// Reading the file changes the record alone: the front end's load makes the render mode take
// effect and programs the CPU clock, and the reset's settings follow the same way.
TEST_F(SettingsTest, RenderModeTakesEffectAndTheClockIsLeftForTheFrontEnd) {
#ifndef HANDCPC_CONSOLE
    hw_open(); // the simulated register windows, which log what is programmed
#endif
    write_file(path("set/r.set"), "cpc_render_mode=258\npsp_cpu_clock=300\n");
    const int mode_before = machine_config.render_mode;
    settings_load(path("set/r.set").c_str());
    EXPECT_EQ(settings.cpc_render_mode, 2); // one byte
    EXPECT_EQ(machine_config.render_mode, mode_before);
    EXPECT_EQ(settings.psp_cpu_clock, 300);
    EXPECT_EQ(current_clock_mhz(), 200);
    EXPECT_EQ(applied_clock_mhz(), 200);
#ifndef HANDCPC_CONSOLE
    EXPECT_EQ(register_log_count, 0);
#endif

    EXPECT_EQ(load_settings_file(path("set/r.set").c_str()), 0);
    EXPECT_EQ(machine_config.render_mode, 2);
    EXPECT_EQ(render_target.buffer, BUFFER_OFF_SCREEN);
    EXPECT_EQ(current_clock_mhz(), 300);
    EXPECT_EQ(applied_clock_mhz(), 300);
#ifndef HANDCPC_CONSOLE
    EXPECT_GT(register_log_count, 0);
    register_log_clear();
#endif

    settings_reset();
    settings_take_effect();
    EXPECT_EQ(settings.cpc_render_mode, 1);
    EXPECT_EQ(render_target.buffer, BUFFER_SCREEN);
    EXPECT_EQ(settings.psp_cpu_clock, 200);
    EXPECT_EQ(current_clock_mhz(), 300);
#ifndef HANDCPC_CONSOLE
    EXPECT_EQ(register_log_count, 0);
#endif
    console_reset_for_test();
}

TEST_F(SettingsTest, SaveWritesAllKeysInOrderAndReadsBack) {
    settings.model = 0;
    settings.ram_size = 64;
    settings.cpc_green = 1;
    settings.cpc_render_mode = 2;
    settings.psp_kbd_skin = 3;
    ASSERT_EQ(settings_save(), 0); // game "default"
    EXPECT_EQ(read_file(path("set/default.set")),
              "model=0\nram_size=64\nspeed=4\ncpc_speed_limiter=50\ncpc_view_fps=0\n"
              "cpc_green=1\nsnd_playback_rate=2\nsnd_volume=80\npsp_cpu_clock=200\n"
              "psp_skip_max_frame=0\ncpc_render_mode=2\ncpc_display_border=1\n"
              "psp_explore_disk=3\ncpc_reset_load_disk=1\npsp_kbd_skin=3\n"
              "rewind_seconds=60\nrun_ahead=" +
                  std::to_string(RUN_AHEAD) +
                  "\ndisk_write_back=1\ncpc_screen_view=0\nwindow_scale=2\nsnd_filter=1\ntape_auto_play=1\ntape_fast=0\n");

    settings_reset();
    settings.psp_kbd_skin = -1;
    settings_load(path("set/default.set").c_str());
    EXPECT_EQ(settings.model, 0);
    EXPECT_EQ(settings.ram_size, 64);
    EXPECT_EQ(settings.cpc_green, 1);
    EXPECT_EQ(settings.psp_kbd_skin, 3);

    std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s/nowhere", home.path.c_str());
    EXPECT_EQ(settings_save(), 1);
}

// The defaults as the settings file would hold them: start-up begins from them (but for the
// render mode, "ultra" until start-up's reset), and the reset puts back all but the skin.
TEST_F(SettingsTest, StartUpAndResetTakeTheDefaults) {
    const std::pair<const char *, int> defaults[] = {
        {"model", 2},
        {"ram_size", 128},
        {"speed", 4},
        {"cpc_speed_limiter", 50},
        {"cpc_view_fps", 0},
        {"cpc_green", 0},
        {"snd_playback_rate", 2},
        {"snd_volume", 80},
        {"psp_cpu_clock", 200},
        {"psp_skip_max_frame", 0},
        {"cpc_render_mode", 1},
        {"cpc_display_border", 1},
        {"psp_explore_disk", 3},
        {"cpc_reset_load_disk", 1},
        {"psp_kbd_skin", -1},
        {"rewind_seconds", 60},
        {"run_ahead", RUN_AHEAD},
        {"disk_write_back", 1},
        {"cpc_screen_view", 0},
        {"window_scale", 2},
        {"snd_filter", 1},
        {"tape_auto_play", 1},
        {"tape_fast", 0},
    };
    ASSERT_EQ(std::size(defaults), std::size(setting_keys));
    config_set_defaults();
    for (size_t i = 0; i < std::size(defaults); ++i) {
        EXPECT_STREQ(setting_keys[i].name, defaults[i].first);
        const int start =
            std::strcmp(defaults[i].first, "cpc_render_mode") == 0 ? 0 : defaults[i].second;
        EXPECT_EQ(setting_value(setting_keys[i]), start) << defaults[i].first;
    }

    for (const SettingKey &key : setting_keys)
        set_setting_value(key, 3);
    settings.intensity = 12;
    settings_take_effect();
    const uint32_t green = colour_words[2];
    settings_reset();
    settings_take_effect();
    for (size_t i = 0; i < std::size(defaults); ++i) {
        const bool skin = std::strcmp(defaults[i].first, "psp_kbd_skin") == 0;
        EXPECT_EQ(setting_value(setting_keys[i]), skin ? 3 : defaults[i].second)
            << defaults[i].first;
    }
    EXPECT_NE(colour_words[2], green); // the green monitor went off
    EXPECT_EQ(settings.intensity, 12);
    EXPECT_EQ(render_target.buffer, BUFFER_SCREEN);
}

} // namespace
