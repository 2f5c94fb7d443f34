// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's configuration: built from the user's settings, applied whole (model, RAM,
// ROMs, reset) or while the machine runs (only what changed, the machine left running).
#include "snapshot/media_fixture.h"

#include <memory>

#include "core/configure.h"
#include "frontend/pages/settings_menu.h"
#include "sound/sound.h"
#include "video/palette.h"

namespace {

using ConfigureTest = MediaTest;

// Every field comes from its own setting: distinct values show a field taken from another.
TEST_F(ConfigureTest, EveryFieldComesFromItsSetting) {
    StoredSettings s = settings;
    s.model = MODEL_664;
    s.ram_size = 320;
    s.cpc_green = 1;
    s.intensity = 7;
    s.cpc_display_border = 0;
    s.cpc_screen_view = SCREEN_VIEW_WHOLE;
    s.cpc_render_mode = 2;
    s.sound_enabled = false;
    s.snd_playback_rate = 4;
    s.speed = 9;
    s.snd_volume = 33;
    s.snd_filter = SOUND_FILTER_EXACT;
    s.disk_write_back = 0;
    s.cpc_reset_load_disk = 0;
    s.psp_explore_disk = 1;
    std::snprintf(paths.rom_files[3], sizeof paths.rom_files[3], "three.rom");
    const auto c = std::make_unique<MachineConfig>(machine_config_from_settings(s, paths));
    EXPECT_EQ(c->model, MODEL_664);
    EXPECT_EQ(c->ram_kb, 320);
    EXPECT_STREQ(c->rom_dir, paths.rom_dir);
    EXPECT_STREQ(c->rom_files[3], "three.rom");
    EXPECT_STREQ(c->rom_files[7], ""); // the fixture's machine has no disk ROM
    EXPECT_TRUE(c->green);
    EXPECT_EQ(c->intensity, 7);
    EXPECT_FALSE(c->border);
    EXPECT_EQ(c->screen_view, SCREEN_VIEW_WHOLE);
    EXPECT_EQ(c->render_mode, 2);
    EXPECT_FALSE(c->sound_enabled);
    EXPECT_EQ(c->sound_rate_index, 4);
    EXPECT_EQ(c->sound_tick_ratio, 9);
    EXPECT_EQ(c->volume, 33);
    EXPECT_EQ(c->sound_filter, SOUND_FILTER_EXACT);
    EXPECT_FALSE(c->disk_write_back);
    EXPECT_FALSE(c->reset_on_disk_load);
    EXPECT_EQ(c->disk_startup, 1);
}

// Applied while the machine runs, a configuration leaves the processor, the RAM, the model
// and the RAM size alone, and works out again only what it changes: the sound's timing keeps
// its place in a sample until the rate or the tick ratio change.
TEST_F(ConfigureTest, LiveChangesOnlyWhatDiffers) {
    sound_init();
    build_colours();
    z80.PC.w = 0x1234;
    ram_buffer[0x100] = 0x5A;
    const uint64_t budget = sound.tick_budget + 12345;
    sound.tick_budget = budget;
    const int32_t level = level_left[0][31];
    const uint32_t colour = colour_words[2];
    const uint64_t period = sample_timing.sample_period;

    const auto c = std::make_unique<MachineConfig>(machine_config);
    c->model = MODEL_464;
    c->ram_kb = 576;
    c->border = false;
    c->sound_filter = SOUND_FILTER_EXACT;
    machine_configure_live(*c);
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(ram_buffer[0x100], 0x5A);
    EXPECT_EQ(machine_model, MODEL_6128);
    EXPECT_EQ(ram_buffer_size, 128u * 1024);
    EXPECT_EQ(machine_config.model, MODEL_6128);
    EXPECT_EQ(machine_config.ram_kb, 128);
    EXPECT_FALSE(machine_config.border);
    EXPECT_EQ(machine_config.sound_filter, SOUND_FILTER_EXACT);
    EXPECT_EQ(sound.tick_budget, budget);
    EXPECT_EQ(level_left[0][31], level);
    EXPECT_EQ(colour_words[2], colour);

    c->volume = 40;
    c->green = true;
    machine_configure_live(*c);
    EXPECT_LT(level_left[0][31], level);
    EXPECT_NE(colour_words[2], colour);
    EXPECT_EQ(sound.tick_budget, budget);

    c->sound_tick_ratio = 8;
    machine_configure_live(*c);
    EXPECT_GT(sample_timing.sample_period, period);
    EXPECT_EQ(sound.tick_budget, sample_timing.ticks_per_sample);
    EXPECT_EQ(z80.PC.w, 0x1234);
}

// The whole configuration shapes the machine: the model's ROM, the RAM installed, the reset.
// Without the model's ROM it says so.
TEST_F(ConfigureTest, WholeConfigurationShapesTheMachine) {
    z80.PC.w = 0x1234;
    ram_buffer[0x100] = 0x5A;
    const auto c = std::make_unique<MachineConfig>(machine_config);
    c->model = MODEL_464;
    c->ram_kb = 576;
    ASSERT_EQ(machine_configure(*c), RESULT_OK);
    EXPECT_EQ(machine_model, MODEL_464);
    EXPECT_EQ(system_rom[0], ROM_464_MARK);
    EXPECT_EQ(ram_buffer_size, 576u * 1024);
    EXPECT_EQ(z80.PC.w, 0);
    EXPECT_EQ(ram_buffer[0x100], 0);

    c->model = MODEL_664; // the fixture has no 664 ROM
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_configure(*c), RESULT_NO_SYSTEM_ROM);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cpc664.rom"), std::string::npos);
}

// The settings page shows and compares the RAM the machine has: RAM a snapshot installed
// beyond the settings' size stays, and leaving the page does not reset the machine.
TEST_F(ConfigureTest, SettingsPageKeepsTheRamTheMachineHas) {
    ASSERT_EQ(set_ram_size(576), RESULT_OK); // as a snapshot of 576 KB grows it
    EXPECT_EQ(settings.ram_size, 128);
    z80.PC.w = 0x1234;
    settings_edit_fill();
    EXPECT_EQ(settings_page.edit.ram_size, 576);
    settings_apply();
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(ram_buffer_size, 576u * 1024);

    settings_page.edit.ram_size = 256;
    settings_apply();
    EXPECT_EQ(ram_buffer_size, 256u * 1024);
    EXPECT_EQ(settings.ram_size, 256);
    EXPECT_EQ(z80.PC.w, 0);
}

} // namespace
