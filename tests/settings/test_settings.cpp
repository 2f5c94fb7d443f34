// The settings file: keys, limits, the held-back green switch and its side effects, the
// writer and the defaults.
#include "snapshot/media_fixture.h"

#include "media/settings.h"
#include "platform/console.h"
#include "video/palette.h"

namespace {

using SettingsTest = MediaTest;

// Settings files are written to the fixture's home folder and loaded into the global config, and
// both the record and what depends on it are checked. Loading reads the keys, applies the limits
// and then makes the colours, render buffer and CPU clock follow, with no further call.
// settings_reset does the same with the defaults, but leaves the keyboard skin and the intensity
// as they are. Fields assigned directly have no such effect, so tests that compare colours call
// build_colours first.
TEST_F(SettingsTest, UpperCaseGreenSwitchesColoursAndNothingElse) {
    build_colours();
    const uint32_t colour = colour_words[2]; // bright blue
    EXPECT_EQ(config.cpc_green, 0);
    EXPECT_EQ(config.cpc_render_mode, 0); // the start-up value, not the default 1
    write_file(path("set/g.set"), "CPC_GREEN=1\n");
    // A copy of the record before the load, to show that a file with one key leaves the other
    // fields alone.
    const EmulatorConfig before = config;
    ASSERT_EQ(settings_load(path("set/g.set").c_str()), 0);
    EXPECT_EQ(config.cpc_green, 1);
    EXPECT_NE(colour_words[2], colour);
    EXPECT_EQ(config.model, before.model);
    EXPECT_EQ(config.ram_size, before.ram_size);
    EXPECT_EQ(config.speed, before.speed);
    EXPECT_EQ(config.snd_volume, before.snd_volume);
    EXPECT_EQ(config.psp_kbd_skin, before.psp_kbd_skin);
    EXPECT_EQ(config.cpc_render_mode, before.cpc_render_mode);
}

TEST_F(SettingsTest, LimitsInTheirOrder) {
    // Limits run after the whole file is read, the model's before the RAM's. So ram_size=64 stands
    // with model=0 even though the model comes later, while model=7 first becomes 2, which then
    // raises 64 to 128. A size of 1000 or -5 gives 576, and a speed of 1 or 33 gives 4. A key
    // followed by a space is not recognised, and the last of several equal keys wins.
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
        // Each row starts from the defaults, which are also the values expected for keys its text
        // does not name.
        config_set_defaults();
        config.intensity = 3; // the one limit on a field the file does not hold
        write_file(path("set/l.set"), c.text);
        settings_load(path("set/l.set").c_str());
        EXPECT_EQ(config.model, c.model);
        EXPECT_EQ(config.ram_size, c.ram_size);
        EXPECT_EQ(config.speed, c.speed);
        EXPECT_EQ(config.snd_playback_rate, c.rate);
        EXPECT_EQ(config.intensity, c.intensity);
    }
}

TEST_F(SettingsTest, MissingFileChangesNothing) {
    // Both values are ones the limits would change after a real load, so their staying shows that
    // a missing file skips the limits too. The result is still 0, so a caller cannot tell this
    // case from a successful load.
    config.speed = 99;
    config.intensity = 3;
    EXPECT_EQ(settings_load(path("set/none.set").c_str()), 0);
    EXPECT_EQ(config.speed, 99);
    EXPECT_EQ(config.intensity, 3);
}

TEST_F(SettingsTest, RenderModeAndClockTakeEffect) {
    write_file(path("set/r.set"), "cpc_render_mode=258\npsp_cpu_clock=300\n");
    settings_load(path("set/r.set").c_str());
    // 258 is 0x102, and its low byte is 2.
    EXPECT_EQ(config.cpc_render_mode, 2); // one byte
    EXPECT_EQ(render_position.buffer, BUFFER_OFF_SCREEN);
    EXPECT_EQ(current_clock_mhz(), 300);
    EXPECT_EQ(applied_clock_mhz(), 300);

    settings_reset();
    // The default mode 1 draws to the screen buffer, where mode 2 drew off screen.
    EXPECT_EQ(config.cpc_render_mode, 1);
    EXPECT_EQ(render_position.buffer, BUFFER_SCREEN);
    EXPECT_EQ(current_clock_mhz(), 200);
    EXPECT_EQ(applied_clock_mhz(), 200);
}

TEST_F(SettingsTest, SaveWritesAllKeysInOrderAndReadsBack) {
    // Model 0 is needed for the 64 to survive reading back: with model 2 the limits would raise it
    // to 128.
    config.model = 0;
    config.ram_size = 64;
    config.cpc_green = 1;
    config.cpc_render_mode = 2;
    config.psp_kbd_skin = 3;
    ASSERT_EQ(settings_save(), 0); // game "default"
    EXPECT_EQ(read_file(path("set/default.set")),
              "model=0\nram_size=64\nspeed=4\ncpc_speed_limiter=50\ncpc_view_fps=0\n"
              "cpc_green=1\nsnd_playback_rate=2\nsnd_volume=80\npsp_cpu_clock=200\n"
              "psp_skip_max_frame=0\ncpc_render_mode=2\ncpc_display_border=1\n"
              "psp_explore_disk=3\ncpc_reset_load_disk=1\npsp_kbd_skin=3\n");

    settings_reset();
    // The reset does not touch the skin, so it is changed by hand; otherwise the 3 could be left
    // over from before.
    config.psp_kbd_skin = -1;
    settings_load(path("set/default.set").c_str());
    EXPECT_EQ(config.model, 0);
    EXPECT_EQ(config.ram_size, 64);
    EXPECT_EQ(config.cpc_green, 1);
    EXPECT_EQ(config.psp_kbd_skin, 3);

    // The folder does not exist, so the file cannot be created and the save reports 1.
    std::snprintf(config.home_dir, sizeof config.home_dir, "%s/nowhere", home.path.c_str());
    EXPECT_EQ(settings_save(), 1);
}

TEST_F(SettingsTest, ResetPutsTheDefaultsBack) {
    // Each field the reset restores gets a value other than its default, so one it misses would
    // show.
    config.model = 0;
    config.ram_size = 576;
    config.speed = 9;
    config.cpc_speed_limiter = 0;
    config.cpc_view_fps = 1;
    config.cpc_green = 1;
    config.snd_playback_rate = 4;
    config.snd_volume = 3;
    config.psp_explore_disk = 0;
    config.psp_skip_max_frame = 2;
    config.cpc_display_border = 0;
    config.cpc_reset_load_disk = 0;
    config.psp_kbd_skin = 4;
    config.intensity = 12;
    // Setting cpc_green alone does not alter the colour table; it must be rebuilt to hold the
    // green colour compared below.
    build_colours();
    const uint32_t green = colour_words[2];
    settings_reset();
    EXPECT_EQ(config.model, 2);
    EXPECT_EQ(config.ram_size, 128);
    EXPECT_EQ(config.speed, 4);
    EXPECT_EQ(config.cpc_speed_limiter, 50);
    EXPECT_EQ(config.cpc_view_fps, 0);
    EXPECT_EQ(config.cpc_green, 0);
    // The reset has to rebuild the colours itself, as nothing else here does after the green
    // switch goes off.
    EXPECT_NE(colour_words[2], green);
    EXPECT_EQ(config.snd_playback_rate, 2);
    EXPECT_EQ(config.snd_volume, 80);
    EXPECT_EQ(config.psp_explore_disk, 3);
    EXPECT_EQ(config.psp_skip_max_frame, 0);
    EXPECT_EQ(config.cpc_display_border, 1);
    EXPECT_EQ(config.cpc_reset_load_disk, 1);
    EXPECT_EQ(config.psp_kbd_skin, 4); // not a default of the reset
    EXPECT_EQ(config.intensity, 12);
}

} // namespace
